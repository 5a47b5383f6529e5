#pragma once
// Client of the server's keyed record files: indexed files of flat records,
// each field a named text value. A TKeyedFile reads records of one file in
// key order in batches, finds records by key, and writes, rewrites, appends
// and deletes records, all through the module "qivpisam" on the service link
// FQivPService. The read position lives on the server, per session and file.
#include "core/Money.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <pugixml.hpp>

#include <memory>
#include <stdexcept>

using TDateTime = double;

// One field of a record with typed views of its text.
class TDDField {
public:
    TDDField() = default;
    TDDField(const QString &name, const QString &value) : fieldname(name), fieldvalue(value) {}

    QString fieldname;
    QString fieldvalue;

    QString asString() const { return fieldvalue; }
    void setAsString(const QString &v) { fieldvalue = v; }
    // 0 when blank or not a whole number.
    int asInteger() const;
    void setAsInteger(int v);
    // Regional number format; 0 when blank or not a number. Writing 0 empties it.
    double asExtended() const;
    void setAsExtended(double v);
    // The file holds whole cents: "1234" reads as 12.34 and 12.34 writes "1234".
    Money asCurrency() const;
    void setAsCurrency(Money v);
    // ddmmyyyyhhnnss; 0 when shorter, not digits or not a real moment.
    // Writing 0 empties it.
    TDateTime asDateTime() const;
    void setAsDateTime(TDateTime v);
};

// One record: its fields in arrival order.
class TDDFields {
public:
    QList<std::shared_ptr<TDDField>> fields;

    // The first field of that name (ignoring case), or null.
    TDDField *FieldByName(const QString &fieldname) const;
    bool fieldExists(const QString &fieldname) const;
    // Appends a field unless one of that name exists (the first value wins).
    void AddField(const QString &fieldname, const QString &fieldValue);
    // Replaces the fields by the attributes of e, in order, skipping padding
    // attributes (names beginning with "__pad").
    void AddRecord(const pugi::xml_node &e);
};

// Raised by Write, ReWrite and Delete when there is no current record.
class TKeyedFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TKeyedFile {
public:
    explicit TKeyedFile(const QString &filetype);

    QString filetype;                         // sent as filename
    QList<std::shared_ptr<TDDFields>> rows;   // records held by the client
    int current = 0;
    int nextread = 0;                         // records received so far
    // First record element of the last successful reply (kept in its own
    // document, so it stays valid after the link's next request).
    pugi::xml_node qivpResult;
    // Why the last request sent failed: the server's description of its
    // refusal, or what went wrong (a busy link, no reply, a reply without a
    // section); empty after one that succeeded.
    QString error;
    int usekey = 0;
    QString useKeyField;
    QStringList keyFields;
    QStringList keyValues;
    QString linkfield;
    QString linkfile;
    QString linktofield;
    QStringList linkfields;
    bool linkEnabled = false;

    bool First(int reccount);
    bool next(int reccount);
    bool prev();
    bool GTEQ(const QString &value, int reccount);
    // Values are converted as attribute text: whole numbers, Booleans
    // ("True"/"False"), characters, floating numbers, texts (trimmed) and
    // money (whole cents); a value of any other kind sends no attribute.
    bool Equal(int readkey, const QStringList &fields, const QVariantList &values, int reccount);
    bool Equal(int readkey, const QString &field, const QString &value);
    bool Write();
    bool ReWrite();
    bool Delete();
    bool Append();
    // True when the current position is past the held records (EOF).
    bool Eof() const { return current >= rows.size(); }
    // The field of the current record, or null when there is none.
    TDDField *FieldByName(const QString &fieldname) const;
    void CreateLink(const QString &linkfield, const QString &linkfile, const QString &linktofield,
                    const QStringList &linkfields);

private:
    pugi::xml_node newRequest(const char *command);
    void addReadAttributes(pugi::xml_node kp7, const char *readtype, int readkey, int reccount);
    void addLink(pugi::xml_node kp7);
    bool send();
    void readRecords();
    bool sendCurrent(const char *command);

    pugi::xml_document m_result;
    pugi::xml_document m_scratch;
};
