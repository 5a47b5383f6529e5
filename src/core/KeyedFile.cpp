/*
 * Turns records of the server's keyed files into named text fields and back, one request and reply
 * at a time. An operation that needs the server starts a "kp7" element with newRequest, adds its
 * attributes and calls send, which judges the reply and copies the answering section into
 * m_result. readRecords then appends the element children of that section to rows as independent
 * text copies. The cursor is shared state: First, GTEQ, Equal and Append empty rows and restart
 * current and nextread, while next only extends them. Nothing else may use the link between
 * newRequest and send, since the request is built in the link's own document.
 */
#include "core/KeyedFile.h"

#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <cmath>

namespace {

// Day 0 of TDateTime: 1 January 1900 is day 2, and earlier dates are negative.
const QDate DateZero(1899, 12, 30);

QLocale RegionalNumbers()
{
    QLocale loc;
    // Keeps thousands separators out of written numbers, so that 1234.5 is stored with nothing but
    // its decimal sign between the digits.
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc;
}

// The returned bytes are a temporary, so callers take constData() only within the same statement;
// pugixml copies the text before the temporary dies.
QByteArray Utf8(const QString &s) { return s.toUtf8(); }

} // namespace

// ---------------------------------------------------------------------------
int TDDField::asInteger() const
{
    // Text such as "12.5" or a number too large for int fails the conversion as a whole and reads
    // as 0; there is no partial result.
    bool ok = false;
    const int v = fieldvalue.trimmed().toInt(&ok);
    return ok ? v : 0;
}

void TDDField::setAsInteger(int v) { fieldvalue = QString::number(v); }

double TDDField::asExtended() const
{
    const QString t = fieldvalue.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const double v = RegionalNumbers().toDouble(t, &ok);
    // The finite check turns a parsed infinity or NaN into 0, so callers can calculate with the
    // result.
    return ok && std::isfinite(v) ? v : 0;
}

void TDDField::setAsExtended(double v)
{
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is written as 0.3.
    fieldvalue = v == 0 ? QString() : RegionalNumbers().toString(v, 'g', 15);
}

Money TDDField::asCurrency() const
{
    const QString t = fieldvalue.trimmed();
    Money cents;
    if (t.isEmpty() || !Money::TryParse(t, &cents, RegionalNumbers().decimalPoint().at(0)))
        return Money();
    // The text counts cents but was parsed as whole units, so the raw value is divided by 100:
    // "1234" parses as 1234.00 and becomes 12.34.
    return Money::FromRaw(DivRoundHalfEven(cents.Raw(), 100));
}

void TDDField::setAsCurrency(Money v)
{
    // Raw() counts ten-thousandths, so 12.34 is raw 123400 and is written as "1234". Zero is
    // written as "0", unlike the floating and date setters, which empty the text.
    fieldvalue = QString::number(DivRoundHalfEven(v.Raw(), 100));
}

// Reads the text by fixed positions and ignores anything after the fourteenth character.
// "01011900120000" is 1 January 1900, noon: 2 days after DateZero plus 43200 / 86400, which gives
// 2.5. Midnight on DateZero itself also gives 0 and cannot be told from a blank field.
TDateTime TDDField::asDateTime() const
{
    const QString t = fieldvalue.trimmed();
    if (t.size() < 14)
        return 0;
    // isDigit also accepts digits of other scripts; the comparison with '9' limits the text to
    // ASCII digits.
    for (int i = 0; i < 14; ++i)
        if (!t.at(i).isDigit() || t.at(i).unicode() > '9')
            return 0;
    auto field = [&t](int from, int len) { return t.mid(from, len).toInt(); };
    const QDate date(field(4, 4), field(2, 2), field(0, 2));
    const int hh = field(8, 2), nn = field(10, 2), ss = field(12, 2);
    if (!date.isValid() || !QTime::isValid(hh, nn, ss, 0))
        return 0;
    return double(DateZero.daysTo(date)) + (hh * 3600 + nn * 60 + ss) / 86400.0;
}

void TDDField::setAsDateTime(TDateTime v)
{
    if (v == 0) {
        fieldvalue.clear();
        return;
    }
    // Floor rather than truncation keeps the time of day positive before DateZero: -1.25 splits
    // into day -2 and 0.75, which is 18:00 on 28 December 1899, and asDateTime reads that back as
    // -1.25.
    qint64 days = qint64(std::floor(v));
    qint64 secs = std::llround((v - double(days)) * 86400.0);
    // Rounding to whole seconds can reach a full day: 2.999999 gives 86399.91 seconds, rounded to
    // 86400. Carrying it makes this day 3 at 00:00:00; otherwise the hour would be written as 24.
    if (secs >= 86400) {
        ++days;
        secs -= 86400;
    }
    const QDate d = DateZero.addDays(days);
    fieldvalue = QString::asprintf("%.2d%.2d%.4d%.2d%.2d%.2d", d.day(), d.month(), d.year(),
                                   int(secs / 3600), int(secs / 60 % 60), int(secs % 60));
}

// ---------------------------------------------------------------------------
TDDField *TDDFields::FieldByName(const QString &fieldname) const
{
    // The record keeps ownership of the field; the pointer is good only while the field stays in
    // the list, so it must not be held across AddRecord.
    for (const auto &f : fields)
        if (f->fieldname.compare(fieldname, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

bool TDDFields::fieldExists(const QString &fieldname) const { return FieldByName(fieldname) != nullptr; }

void TDDFields::AddField(const QString &fieldname, const QString &fieldValue)
{
    if (!fieldExists(fieldname))
        fields.append(std::make_shared<TDDField>(fieldname, fieldValue));
}

void TDDFields::AddRecord(const pugi::xml_node &e)
{
    fields.clear();
    for (const pugi::xml_attribute &a : e.attributes()) {
        const QString name = QString::fromUtf8(a.name());
        if (name.startsWith(QLatin1String("__pad"), Qt::CaseInsensitive))
            continue;
        // Attributes that differ only in letter case, such as "Code" and "CODE", end up as one
        // field with the value of the first.
        AddField(name, QString::fromUtf8(a.value()));
    }
}

// ---------------------------------------------------------------------------
TKeyedFile::TKeyedFile(const QString &filetype_) : filetype(filetype_) {}

// Starts a request of one "kp7" element. Without the service link, or while
// it waits for another request (whose document it holds), the element lives
// in a scratch document and send() fails.
pugi::xml_node TKeyedFile::newRequest(const char *command)
{
    pugi::xml_node root;
    if (FQivPService && !FQivPService->busy) {
        FQivPService->InitXML("qiv");
        root = FQivPService->xml.document_element();
    } else {
        // Drops the previous scratch request, so nodes handed out for it are no longer valid.
        m_scratch.reset();
        root = m_scratch.append_child("qiv");
    }
    pugi::xml_node kp7 = root.append_child("kp7");
    kp7.append_attribute("command") = command;
    return kp7;
}

void TKeyedFile::addReadAttributes(pugi::xml_node kp7, const char *readtype, int readkey,
                                   int reccount)
{
    kp7.append_attribute("readtype") = readtype;
    kp7.append_attribute("readkey") = Utf8(IntToAttr(readkey)).constData();
    kp7.append_attribute("reccount") = Utf8(IntToAttr(reccount)).constData();
    kp7.append_attribute("filename") = Utf8(filetype).constData();
}

// Adds the link set by CreateLink to a read. The extra fields are numbered from 0, so two of them
// are sent as "linkfield0" and "linkfield1". First, next and Equal call this; GTEQ sends no link.
void TKeyedFile::addLink(pugi::xml_node kp7)
{
    if (!linkEnabled)
        return;
    pugi::xml_node link = kp7.append_child("link");
    link.append_attribute("linkfield") = Utf8(linkfield).constData();
    link.append_attribute("linkfile") = Utf8(linkfile).constData();
    link.append_attribute("linktofield") = Utf8(linktofield).constData();
    for (int i = 0; i < linkfields.size(); ++i)
        link.append_attribute(Utf8(QString("linkfield%1").arg(i)).constData()) =
            Utf8(linkfields.at(i)).constData();
}

// Sends the request and checks the reply: its first section under "qiv"
// (whatever its name) is judged by the one judgement, done when every status
// it gives says "SUCCESS" and nothing refuses it (a command "ERROR", a
// STATUS "FAILED" beside `status` "SUCCESS", a refusing copy of it); the
// section's first child then becomes qivpResult. Every failure says its own
// reason in error, which a request sent empties first: a refusal the
// section's description, a busy link, no reply (a reply that is not XML is
// none) or a reply without a section what it was, so that an earlier
// refusal's reason is never told for a later failure.
bool TKeyedFile::send()
{
    m_result.reset();
    // qivpResult pointed into the document just reset, so it has to be cleared with it; after a
    // failure it stays null.
    qivpResult = pugi::xml_node();
    error.clear();
    if (!FQivPService || !FQivPService->MessageQiv("qivpisam", 1, 1, 60) || !FQivPService->xmlActive) {
        error = FailedRequestReason(FQivPService);
        return false;
    }
    pugi::xml_node qiv = FQivPService->xml.document_element();
    while (qiv && QString::fromUtf8(qiv.name()).compare("qiv", Qt::CaseInsensitive) != 0)
        qiv = qiv.next_sibling();
    // Comments or text may stand before the section, so the first element is looked for, not just
    // the first child.
    pugi::xml_node section = qiv ? qiv.first_child() : pugi::xml_node();
    while (section && section.type() != pugi::node_element)
        section = section.next_sibling();
    if (!section) {
        error = QStringLiteral("the server's reply has no section for the request");
        return false;
    }
    // The record's answer says "SUCCESS" in its lower-case `status`.
    const TReplyJudgement judged = JudgeReply(TSentSections{QString::fromUtf8(section.name())}, FQivPService->xml,
                                              true, false, TReplyTerms(TReplyContract::Status).ReadFrom("status"));
    if (judged) {
        // Keep the records apart from the link's document, which the next
        // request on the link replaces.
        m_result.append_copy(section);
        // Taken from the copy, not from the link's reply: the first child of m_result is the
        // section, and the first element within that is the first record.
        pugi::xml_node first = m_result.first_child().first_child();
        while (first && first.type() != pugi::node_element)
            first = first.next_sibling();
        qivpResult = first;
        return true;
    }
    // The judgement may point at the node that refused; its description is preferred, and the
    // section's is used when it names no node.
    const pugi::xml_attribute description = (judged.node ? judged.node : section).attribute("description");
    error = description ? QString::fromUtf8(description.value())
                        : QStringLiteral("Internal Error: Failed to load");
    return false;
}

// Appends without clearing, which lets next add a batch behind the records already held; callers
// that start afresh empty rows themselves. nextread counts the records received, so it can exceed
// rows.size() after GTEQ has trimmed the list.
void TKeyedFile::readRecords()
{
    for (pugi::xml_node e = qivpResult; e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element)
            continue;
        auto rec = std::make_shared<TDDFields>();
        rec->AddRecord(e);
        rows.append(rec);
        ++nextread;
    }
}

// True means that the request succeeded, not that a record came: an empty file gives true with
// Eof() true. Since rows is emptied before sending, a failed call leaves no old records behind.
bool TKeyedFile::First(int reccount)
{
    rows.clear();
    current = 0;
    nextread = 0;
    pugi::xml_node kp7 = newRequest("read");
    addReadAttributes(kp7, "isfirst", usekey, reccount);
    addLink(kp7);
    if (!send())
        return false;
    readRecords();
    return true;
}

bool TKeyedFile::next(int reccount)
{
    // Records already held are used up before the server is asked. With 10 rows and current 3,
    // this moves to 4 without a request; at current 9 it fetches a batch, and if 5 more arrive,
    // current becomes 10 of 15 rows.
    if (current + 1 < rows.size()) {
        ++current;
        return true;
    }
    pugi::xml_node kp7 = newRequest("read");
    addReadAttributes(kp7, "isnext", usekey, reccount);
    addLink(kp7);
    if (!send())
        return false;
    readRecords();
    if (current + 1 < rows.size()) {
        ++current;
        return true;
    }
    // current stays on the last held record here and after a failed send, so Eof() does not turn
    // true; callers must go by the return value, and error tells a failure from the end.
    return false;
}

// Moves only within the held rows. The server's read position is unchanged, so a following next
// steps forward through the same rows before fetching more.
bool TKeyedFile::prev()
{
    if (current <= 0)
        return false;
    --current;
    return true;
}

bool TKeyedFile::GTEQ(const QString &value, int reccount)
{
    rows.clear();
    current = 0;
    nextread = 0;
    pugi::xml_node kp7 = newRequest("read");
    addReadAttributes(kp7, "isgteq", usekey, reccount);
    // Key fields without a matching entry in keyValues are sent empty, so keyValues may be shorter
    // than keyFields. Values go out in upper case, and the check on the reply ignores case to
    // match.
    for (int i = 0; i < keyFields.size(); ++i)
        kp7.append_attribute(Utf8(keyFields.at(i)).constData()) =
            Utf8(i < keyValues.size() ? keyValues.at(i).toUpper() : QString()).constData();
    if (!useKeyField.isEmpty())
        kp7.append_attribute(Utf8(useKeyField).constData()) = Utf8(value.toUpper()).constData();
    if (!send())
        return false;
    readRecords();
    // Keep the records up to the first whose key fields differ.
    for (int r = 0; r < rows.size(); ++r) {
        bool same = true;
        // A record that lacks a key field is not held to differ by it. With no keyFields nothing
        // is trimmed.
        for (int i = 0; i < keyFields.size() && same; ++i) {
            const TDDField *f = rows.at(r)->FieldByName(keyFields.at(i));
            if (f && f->fieldvalue.compare(i < keyValues.size() ? keyValues.at(i) : QString(),
                                           Qt::CaseInsensitive) != 0)
                same = false;
        }
        if (!same) {
            // Drops the differing record and those behind it: key values A, A, B, A leave the
            // first two. If the first record already differs, rows ends up empty and the call
            // still returns true.
            rows.erase(rows.begin() + r, rows.end());
            break;
        }
    }
    return true;
}

namespace {

// The attribute text of a key value, by its kind; false when the kind has
// no text form (no attribute is sent).
bool KeyValueText(const QVariant &v, QString &out)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        out = IntToAttr(v.toInt());
        return true;
    case QMetaType::Bool:
        out = BoolToAttr(v.toBool());
        return true;
    case QMetaType::QChar:
        // A blank character trims to empty text but still returns true, so the attribute is sent
        // empty; only false leaves it out.
        out = QString(v.toChar()).trimmed();
        return true;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // Where char is signed, byte 233 would be negative; going through uchar keeps it 233, the
        // character U+00E9.
        out = QString(QChar(uchar(v.value<char>()))).trimmed();
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        out = FloatToAttr(v.toDouble());
        return true;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        out = v.toString().trimmed();
        return true;
    default:
        // Money is not a built-in Qt type and has no constant for a case label, so its meta type
        // is compared at run time.
        if (v.metaType() == QMetaType::fromType<Money>()) {
            out = CurrToCentsAttr(v.value<Money>());
            return true;
        }
        return false;
    }
}

} // namespace

// Pairs fields with values up to the end of the shorter list. False means either a failed request
// or no matching record; error is empty in the second case. readkey serves this request only, and
// a later next sends usekey.
bool TKeyedFile::Equal(int readkey, const QStringList &fields, const QVariantList &values, int reccount)
{
    rows.clear();
    current = 0;
    nextread = 0;
    pugi::xml_node kp7 = newRequest("read");
    addReadAttributes(kp7, "isequal", readkey, reccount);
    for (int i = 0; i < fields.size() && i < values.size(); ++i) {
        QString text;
        if (KeyValueText(values.at(i), text))
            kp7.append_attribute(Utf8(fields.at(i)).constData()) = Utf8(text).constData();
    }
    addLink(kp7);
    if (!send())
        return false;
    readRecords();
    return !rows.isEmpty();
}

bool TKeyedFile::Equal(int readkey, const QString &field, const QString &value)
{
    return Equal(readkey, QStringList{field}, QVariantList{value}, 10);
}

bool TKeyedFile::sendCurrent(const char *command)
{
    // Checked before newRequest, so a call without a current record throws without touching the
    // link's document.
    if (current < 0 || current >= rows.size())
        throw TKeyedFileError("No current record in " + filetype.toStdString());
    const std::shared_ptr<TDDFields> record = rows.at(current);
    pugi::xml_node kp7 = newRequest(command);
    kp7.append_attribute("filename") = Utf8(filetype).constData();
    for (const auto &f : record->fields) {
        const QByteArray name = Utf8(f->fieldname);
        // pugixml would append a second attribute of the same name, which is not well-formed XML.
        // A record field called "command" or "filename" is therefore left out, and the request's
        // own value stands.
        if (!kp7.attribute(name.constData()))
            kp7.append_attribute(name.constData()) = Utf8(f->fieldvalue).constData();
    }
    return send();
}

// These three leave rows and current as they were, so a deleted record is still held until the
// next fresh read.
bool TKeyedFile::Write() { return sendCurrent("write"); }
bool TKeyedFile::ReWrite() { return sendCurrent("rewrite"); }
bool TKeyedFile::Delete() { return sendCurrent("delete"); }

// Sends only the file name, no field values; the records in the reply replace rows, with current
// on the first.
bool TKeyedFile::Append()
{
    rows.clear();
    current = 0;
    nextread = 0;
    pugi::xml_node kp7 = newRequest("append");
    kp7.append_attribute("filename") = Utf8(filetype).constData();
    if (!send())
        return false;
    readRecords();
    return true;
}

TDDField *TKeyedFile::FieldByName(const QString &fieldname) const
{
    if (current < 0 || current >= rows.size())
        return nullptr;
    // The field can be changed through this pointer, and sendCurrent then sends the changed text.
    return rows.at(current)->FieldByName(fieldname);
}

// Sends nothing itself: the link goes out with later reads for as long as linkEnabled stays set.
void TKeyedFile::CreateLink(const QString &linkfield_, const QString &linkfile_,
                            const QString &linktofield_, const QStringList &linkfields_)
{
    linkfield = linkfield_;
    linkfile = linkfile_;
    linktofield = linktofield_;
    linkfields = linkfields_;
    linkEnabled = true;
}
