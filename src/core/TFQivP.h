#pragma once
// The request/response link to the despatch server. One instance holds one
// TCP connection to the request port, one XML request document that callers
// fill, and the reply of the last request. A request names a server module,
// carries the document (or a file, or both) and waits on the calling thread
// for one reply while the event loop keeps running (timers, pushed lists and
// user actions go on during the wait). A second request on an instance that
// is waiting is refused at once.
//
// The reply is read as it comes, header and body, in whatever event loop
// runs then: the link's own wait, or a modal dialog's opened meanwhile
// (core/ReplyReader.h). Once the reply has ended, whichever way, its
// progress window goes and the link is free for the next request at once,
// even while its caller is still held in that dialog's loop: a reply read
// whole is kept aside for the caller, who gets it back in the link as its
// wait goes on; one that failed, was cancelled or was ended by the console's
// close has its connection dropped where it is out of step, and the caller,
// once back, finds it failed with its own reason.
//
// Text travels as single-byte Windows-1252 both ways; Content-Length counts
// bytes.
//
// Every reply is bounded: the request's time-out bounds the whole of it,
// header and body, from the moment the request was written, but for a reply
// written to a file, whose body earns more time as its bytes come at no less
// than a least rate (a slow office link's; see TFQivP.cpp); a header or a
// body larger than any real answer is refused ("the reply is too large",
// FailureReason) and the connection dropped, so that its rest is never read
// as the next reply.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;
class QTimer;

// Called when a reply has been read, before MessageQiv returns: (callBackData,
// no document); the callback reads the reply from the link's `xml`.
using TPQivPCallBack = std::function<void(void *sender, pugi::xml_document *document)>;
// Whether a reply read (its XML document) answers the waiting request: false
// for one that answers another request. It reads the reply and nothing else.
using TReplyIsAnswer = std::function<bool(const pugi::xml_document &reply)>;

// Holds DespatchBusy set for its lifetime on the main thread, counted with
// the waiting requests: a request that ends inside the hold does not clear
// the flag, and the flag clears when the last hold or wait ends.
class TDespatchBusyHold
{
public:
    TDespatchBusyHold();
    ~TDespatchBusyHold();
    TDespatchBusyHold(const TDespatchBusyHold &) = delete;
    TDespatchBusyHold &operator=(const TDespatchBusyHold &) = delete;

private:
    bool m_counts;
};

class TFQivP
{
public:
    TFQivP();
    ~TFQivP();
    TFQivP(const TFQivP &) = delete;
    TFQivP &operator=(const TFQivP &) = delete;

    // ---- Members ----
    // The request document before sending; the reply document afterwards.
    pugi::xml_document xml;
    // False after a file reply or a text reply that was not XML.
    bool xmlActive = true;
    // The connection (created on the first connect, on the thread that uses it).
    QTcpSocket *TCPSocket = nullptr;
    // Prepared body of a binary upload (input types 4 and 5).
    QByteArray sendbuf;
    bool hasSendbuf = false;
    int send_buflen = 0;
    int inType = 1;  // content type of the request body, 1..9
    int outType = 1; // content type expected for the reply, 1..9
    QString module;
    // File to send (input types 7 to 9) or to receive into (output types 2 to
    // 6); after a file reply, the file that was written. Read once, as
    // MessageQiv starts: a request's file stays its own whatever is done to
    // this while it waits. MessageQivFile names its own and leaves this be.
    QString globalFilename;
    // Session id; empty until a log-in succeeds. Sent as "Session-ID".
    QString authid;
    // True while a request is outstanding on this instance.
    bool busy = false;

    // ---- Requests ----
    // Empties the request document and gives it the root element `rootnode`.
    bool InitXML(const QString &rootnode);
    // Sends the request document to `module` and waits up to `timeout`
    // seconds. True when a reply was received and read (whatever its own
    // status); false when refused (busy), not connected, timed out or failed.
    bool MessageQiv(const QString &module, int inType, int outType, int timeout);
    bool MessageQiv(const QString &module, int inType, int outType, int timeout,
                    TPQivPCallBack CallBackProcedure, void *Data);
    // MessageQiv for a request that can tell its own reply: a reply of XML
    // that `isAnswer` (given the reply document) finds answering another
    // request instead (a late copy of an earlier reply that came after this
    // request was written) is read and dropped, and the wait goes on for
    // this request's own reply within the same time-out; none then is no
    // reply. See SendAndJudge (core/ReplyJudgement.h).
    // `failure`, when given, receives FailureReason() (read while the link
    // still lives; empty when the link went during the wait).
    bool MessageQivAnswering(const TReplyIsAnswer &isAnswer, const QString &module, int inType, int outType,
                             int timeout, QString *failure = nullptr);
    // A request whose reply is a file (output types 2 to 6): the request
    // document sent to `module` as MessageQiv sends it, the reply's body
    // written to `file` (empty: a new file of the temporary folder with the
    // type's extension). The file is the request's own: taken as it starts,
    // whatever another window does to globalFilename while it waits, and on
    // true `file` names the file written; globalFilename is left alone. A
    // reply that does not come whole (cancelled, the console closing,
    // refused, too slow, too large, no file to write) leaves no file: the
    // body is written beside `file` under a name of its own and takes
    // `file`'s name only once whole, so a file of that name stays as it was.
    // On the main thread a reply still coming after a second shows its
    // progress (platform/DownloadProgress.h) as `what` ("the distance
    // grid"), whose Cancel ends it at once, wherever the event loop runs
    // then: the connection dropped, the link free, and FailureReason "the
    // download was cancelled" (a download begun inside its wait, another
    // window's, goes on). A body that is the
    // server's refusal of the request (an XML document whose section sent
    // says a status other than "SUCCESS", or command "ERROR": the one
    // judgement, core/ReplyJudgement.h, under RefusalOnly) is no file: the
    // request fails with the server's reason as FailureReason.
    bool MessageQivFile(const QString &module, int outType, int timeout, QString &file,
                        const QString &what = QString());
    // Ends every request a link waits for on the main thread, a file reply
    // or a text request, at once (its connection dropped and its link free,
    // wherever the event loop runs then), with the reason "the console is
    // closing": the console closes without waiting for any reply. Requests
    // made after it go on as usual.
    static void EndWaitingRequests();
    // Why the last request read no reply, where the link knows more than that
    // none came: "the reply is too large" for a reply past the bounds (see
    // core/ReplyReader.cpp), "the download was cancelled" and "the console
    // is closing" for a reply ended so, "the download was cut short" for a file
    // reply's body that stopped before it came whole (the server gone, too
    // slow), "the file could not be written" for one that came but had
    // nowhere to go; empty otherwise (no reply in time, the connection lost).
    QString FailureReason() const { return m_failure; }
    // From `node` (the reply's document element) and its following siblings,
    // the first named "qiv"; then its first child named `name`. None when
    // there is no such child or its `command` is "ERROR" (names and ERROR
    // compared without regard to case).
    static pugi::xml_node GetFirstNode(const QString &name, pugi::xml_node node);
    // The least rate, in bytes a second, a file reply's body must keep to
    // earn time past the request's time-out (0 or less: the link's own, a
    // slow office link's). Tests set a lower one so that a small file is a
    // slow one.
    void SetLeastFileReplyRate(qint64 bytesPerSecond);
    // (Re)opens the connection; empty server and port 0 mean ServerAddress and
    // QivPPort. IPv4 first, then IPv6; ServerAddress becomes the address reached.
    void Connect(const QString &server = QString(), int port = 0);
    bool Connected() const;
    void Disconnect();
    // The first top-level section named `node` or a following sibling whose
    // `command` is `command` and `status` "FAILURE": shows `Error` + CR + its
    // `error` and returns true; otherwise false.
    bool ErrorText(const QString &node, const QString &command, const QString &Error);

    // ---- Log-in, configuration strings, notes, server-held files ----
    // Opens a session (module "authenticate"); on refusal `reason` gets the
    // server's reason.
    bool Login(const QString &username, const QString &password, QString &reason);
    // A server configuration string; empty when the server has none.
    QString QivGetConfigString(const QString &major, const QString &minor);
    // Adds a job note, or a driver note when note->driver is above 0; a
    // missing note sends nothing. `Note` is the job note record (code, optr,
    // created, driver, note); taken as a template so this layer needs no
    // knowledge of the job model.
    // True when the reply has a "notes" section that does not refuse it: a
    // command other than "ERROR" and every status it gives, in either
    // spelling, "ok" (or "SUCCESS"); judged by the one judgement
    // (core/ReplyJudgement.h) with the module's own success word. A link
    // waiting for another request refuses it at once. On false, noteRefusal
    // holds the reason (the server's, or what went wrong); every sender says
    // it through NoteRefusalOf.
    template <class Note>
    bool AddQivPNote(int book, int bday, const Note *note)
    {
        if (!note)
            return false;
        return SendNote(book, bday, QString(note->code), QString(note->optr), double(note->created),
                        int(note->driver), QString(note->note));
    }
    // Stores `data` as the server-held file `filename` (always through FQivP).
    // True unless the server refuses it (a STATUS other than "SUCCESS", a
    // command "ERROR") or no reply came; a reply without STATUS or without
    // its section is the file stored. On false `why` (when given) receives
    // the reason (the one judgement's).
    bool SaveFile(const QString &filename, pugi::xml_node data, QString *why = nullptr);
    // Reads a server-held file (always through FQivP). True when the reply has
    // an "xmlload" section; with `data`, a copy of the section is appended to it.
    // `failure`, when given, receives why no reply came (FailedRequestReason,
    // core/ReplyJudgement.h), and is emptied when one came.
    bool LoadFile(const QString &filename, pugi::xml_node data, const QString &rootname,
                  QString *failure = nullptr);
    // Uploads a local file as raw bytes (module "qivpsavebinaryfiles").
    bool SendFile(const QString &filename);

    // Why the last note was not stored (empty after a stored one).
    QString noteRefusal;

    // Text of the reply document, or of the reply received when it was not XML.
    QString XmlText() const;

private:
    bool SendNote(int book, int bday, const QString &code, const QString &optr, double created, int driver,
                  const QString &text);
    // MessageQiv with the request's own file: `file` to send (input types 7
    // to 9) or to receive into (output types 2 to 6); on a file reply read,
    // `written` gets the file written.
    bool Send(const QString &module, int inType, int outType, int timeout, TPQivPCallBack callBack, void *data,
              const QString &file, QString *written);
    // Transact's exchange, up to the reply read (the callback not yet run).
    bool Exchange(int timeout);
    void BuildRequestHeader(QByteArray &header, QByteArray &body, qint64 extra, const QByteArray &text);
    // Drops the connection when an idle one holds bytes no request is owed
    // (or was closed by the server): the request goes on a new one.
    void DropStrayReply();
    // Exchange, then the request's callback.
    bool Transact(int timeout, const TPQivPCallBack &callback, void *callBackData);
    // Whether the request document asks the small-files module for a file
    // ("xmlload", "xml").
    bool RequestsFile() const;
    // The file a file reply is written to: the request's own, else a new
    // name in the temporary folder.
    QString ReplyFileName() const;
    bool TryConnect(const QString &host, quint16 port, int version);
    // Runs the event loop once, until the next event (the socket's news,
    // another event, or one poll period at the latest); false when the link
    // was destroyed meanwhile.
    bool Poll();
    // One request's wait for its reply (TFQivP.cpp): its reader, its
    // progress, its place among the waits.
    struct Waiting;
    // Hands the reply being waited for what the connection holds, whenever
    // it tells of bytes or of its end, or the reply's deadline comes, in
    // whatever event loop runs then; ends the wait when the reply has.
    void TakeReply();
    // A wait whose reply ended (read, failed, cancelled, ended by the
    // console's close): its progress goes and the link is free at once,
    // whether or not its caller has yet come back from the event loop it
    // waits in (a modal dialog's): a reply read is kept aside for the
    // caller, a failed one has its connection dropped where it is out of
    // step.
    void Conclude(Waiting &waiting);
    // The waits on the main thread, outermost first.
    static std::vector<std::weak_ptr<Waiting>> &MainWaits();
    // Ends a wait whose reply is still coming, with `reason`.
    static void EndWait(const std::weak_ptr<Waiting> &waiting, const QString &reason);
    // Wakes the link at `deadline`, the reply's.
    void ArmDeadline(const QDeadlineTimer &deadline);
    void DropConnection();

    QByteArray m_replyText;
    // Why the last request read no reply (FailureReason).
    QString m_failure;
    // A file reply's least rate, in bytes a second (SetLeastFileReplyRate).
    qint64 m_leastFileRate;
    // The waiting request reads a server-held file (RequestsFile).
    bool m_readsFile = false;
    // The next request's check of its reply (MessageQivAnswering), taken by
    // that request as it is written; empty otherwise.
    TReplyIsAnswer m_isAnswer;
    // The waiting request's own file (to send, or to write its reply to),
    // taken as it started; after a file reply read, the file written.
    QString m_file;
    QString m_written;
    // What the next file reply brings, for its progress (taken as it is
    // written).
    QString m_what;
    // The wait the link serves, until its reply ended (a reply read is the
    // link's until its caller took it).
    std::shared_ptr<Waiting> m_waiting;
    std::shared_ptr<bool> m_alive;
    std::shared_ptr<QTimer> m_pollTimer;
    std::shared_ptr<QTimer> m_deadlineTimer;
};

// Why a note sent through `link` (AddQivPNote) was not added: the link's
// noteRefusal, or "no reply from the server" when there is no link to send
// it on. The one way every note sender says the reason.
QString NoteRefusalOf(const TFQivP *link);

// The three long-lived links, created by the program entry: the main link, the
// keyed-record-file link with its own service session, and the driver details
// window's link. Null until created.
extern TFQivP *FQivP;
extern TFQivP *FQivPService;
extern TFQivP *FQivPDriver;

// The service account FQivPService logs in with (user name and password).
extern const char *const QivPServiceAccount;
