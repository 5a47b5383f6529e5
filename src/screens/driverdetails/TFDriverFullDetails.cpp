/*
 * Shows one driver's full record in a modal dialog: stored details, additional-information lines,
 * two photos and the driver's phone details. FormShow fills it in a fixed order: labels from local
 * data, the grid over the shared link, the photos, and last, by a timer, the phone details from a
 * separate web service. Requests let events run while they wait, and a QPointer then tells whether
 * the window still exists. The grid's model reads the window's vector ol, so a change of ol goes
 * together with a model reset. Changing a photo uploads the new one, then deletes the old one by
 * id.
 */
#include "screens/driverdetails/TFDriverFullDetails.h"

#include "platform/LoopWait.h"
#include "screens/driverdetails/TFDriverFilesPage.h"

#include "commands/SignatureUpload.h"
#include "core/ReplyJudgement.h"
#include "core/ConfigLists.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/TFQivP.h"
#include "core/TextHelpers.h"
#include "core/Themes.h"
#include "core/Tools.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/DataFolders.h"
#include "platform/FilePicker.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "screens/common/ClientFolder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char *const FullDetailsListPath = "/ios/maintain/list.php";
constexpr int DefaultWidth = 1014;
constexpr int DefaultHeight = 598;
constexpr QSize PhotoSize(180, 220);

QString RegistryKey()
{
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + QStringLiteral("\\FDriverFullDetails");
}

QString PhotoName(int drno, int photoType)
{
    // Driver 12 gives "12_driverphoto.jpg" for type 0 and "12_driversecondaryphoto.jpg" for any
    // other type. The photos are both found in the server's list and uploaded under these names,
    // so a change here would lose sight of the stored ones.
    return QString::number(drno) +
           (photoType == 0 ? QStringLiteral("_driverphoto.jpg") : QStringLiteral("_driversecondaryphoto.jpg"));
}

// Draws the grid's cells: the cell's colour, then its text a little in from
// the left, on one line, vertically centred and cut with an ellipsis.
class TAddInfoDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QPalette &pal = option.palette;
        painter->fillRect(option.rect, pal.color(QPalette::Base));
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            const QVariant f = index.data(Qt::FontRole);
            const QFont font = f.isValid() ? f.value<QFont>() : option.font;
            painter->setFont(font);
            painter->setPen(pal.color(QPalette::Text));
            // The text starts 4 pixels in, and the ellipsis is measured against the narrowed
            // width: a 100-pixel cell leaves 96 for the text.
            const QRect r = option.rect.adjusted(4, 0, 0, 1);
            painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              QFontMetrics(font).elidedText(text, Qt::ElideRight, r.width()));
        }
        painter->restore();
    }
};

// A label of the record: selectable text, read-only.
QLabel *FullValueLabel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    // FillLabels recognises the record's labels by their having a name, so a value label without
    // one would keep old text when the driver is not found.
    l->setObjectName(QLatin1String(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

} // namespace

// ---------------------------------------------------------------------------
// The additional-information grid

int TDriverAddInfoModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(lines.size());
}

int TDriverAddInfoModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QFont TDriverAddInfoModel::HeadingFont(const QFont &gridFont)
{
    // One size larger and bold. A font set in pixels reports a point size of -1, so it is enlarged
    // in pixels: 10 pt becomes 11 pt, 14 px becomes 15 px.
    QFont f = gridFont;
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() + 1);
    else
        f.setPixelSize(f.pixelSize() + 1);
    f.setBold(true);
    return f;
}

QVariant TDriverAddInfoModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(lines.size()))
        return {};
    const tlbl &line = lines[size_t(index.row())];
    if (role == Qt::DisplayRole) {
        // A title line has text in column 0 only, which FormShow spans over the row; a value line
        // leaves column 0 blank as an indent and shows l and v beside it.
        if (line.title)
            return index.column() == 0 ? line.t : QString();
        return index.column() == 1 ? line.l : index.column() == 2 ? line.v : QString();
    }
    if (role == Qt::FontRole && line.title) {
        // The model is created with the grid as its parent, so headings follow the grid's font.
        // The call is qualified because the model's parent(index) hides QObject's own parent().
        const auto *view = qobject_cast<const QTableView *>(QObject::parent());
        return HeadingFont(view ? view->font() : QApplication::font());
    }
    return {};
}

void TDriverAddInfoModel::Reset()
{
    // Nothing happens between the two calls because the lines have already been replaced by the
    // window. No events may run between that change and this call, or the view would work with a
    // row count that no longer holds.
    beginResetModel();
    endResetModel();
}

// ---------------------------------------------------------------------------
// The window

TFDriverFullDetails::TFDriverFullDetails(int number, QWidget *parent) : QDialog(parent), drno(number)
{
    setObjectName(QStringLiteral("FDriverFullDetails"));
    setWindowTitle(QStringLiteral("Drivers Full Details"));

    // Header: the number, the small system number and the name.
    auto *header = new QHBoxLayout;
    drNumber = FullValueLabel(this, "drNumber");
    QFont big = drNumber->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    drNumber->setFont(big);
    drSystemNo = FullValueLabel(this, "drSystemNo");
    QFont small = drSystemNo->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    drSystemNo->setFont(small);
    drName = FullValueLabel(this, "drName");
    drName->setFont(big);
    header->addWidget(drNumber);
    header->addWidget(drSystemNo, 0, Qt::AlignBottom);
    header->addSpacing(20);
    header->addWidget(drName, 1);

    auto panel = [this](const QString &caption, const char *name) {
        auto *box = new QGroupBox(caption, this);
        box->setObjectName(QLatin1String(name));
        auto *form = new QFormLayout(box);
        form->setLabelAlignment(Qt::AlignRight);
        return std::pair{box, form};
    };
    auto [personal, pf] = panel(QStringLiteral("Personal Details"), "PersonalPanel");
    // Hands the label back, so one statement creates it, adds it and stores it in its member. The
    // caption becomes a label without an object name, which FillLabels relies on.
    auto row = [](QFormLayout *form, const char *caption, QLabel *value) {
        form->addRow(QLatin1String(caption), value);
        return value;
    };
    DriverAddress = row(pf, "Address :", FullValueLabel(personal, "DriverAddress"));
    DriverAddress->setWordWrap(true);
    DriverMobile = row(pf, "Mobile :", FullValueLabel(personal, "DriverMobile"));
    DriverPhone = row(pf, "Phone :", FullValueLabel(personal, "DriverPhone"));
    DriverEmail = row(pf, "E-Mail :", FullValueLabel(personal, "DriverEmail"));
    dob = row(pf, "Date of Birth :", FullValueLabel(personal, "dob"));
    licence = row(pf, "Licence :", FullValueLabel(personal, "licence"));
    lexpires = row(pf, "Licence Expires :", FullValueLabel(personal, "lexpires"));
    drStarted = row(pf, "Date Started :", FullValueLabel(personal, "drStarted"));
    drFinished = row(pf, "Date Finished :", FullValueLabel(personal, "drFinished"));
    DriverPhoneType = row(pf, "Phone ID :", FullValueLabel(personal, "DriverPhoneType"));
    DriverPhoneVersion = row(pf, "Version :", FullValueLabel(personal, "DriverPhoneVersion"));
    DriverPhoneRelease = row(pf, "Release :", FullValueLabel(personal, "DriverPhoneRelease"));
    DriverPhoneConfig = row(pf, "Config :", FullValueLabel(personal, "DriverPhoneConfig"));

    auto [vehicle, vf] = panel(QStringLiteral("Vehicle Details"), "VehiclePanel");
    DriverMake = row(vf, "Make :", FullValueLabel(vehicle, "DriverMake"));
    DriverModel = row(vf, "Model :", FullValueLabel(vehicle, "DriverModel"));
    DriverYear = row(vf, "Year :", FullValueLabel(vehicle, "DriverYear"));
    DriverRego = row(vf, "Rego :", FullValueLabel(vehicle, "DriverRego"));
    DriverEquipment = row(vf, "Equipment :", FullValueLabel(vehicle, "DriverEquipment"));
    DriverType = row(vf, "Vehicle Type :", FullValueLabel(vehicle, "DriverType"));
    DriverComms = row(vf, "Comments :", FullValueLabel(vehicle, "DriverComms"));
    DriverComms->setWordWrap(true);

    auto [business, bf] = panel(QStringLiteral("Business Details"), "BusinessPanel");
    drBName = row(bf, "Name :", FullValueLabel(business, "drBName"));
    drBPhone = row(bf, "Phone :", FullValueLabel(business, "drBPhone"));
    drBFax = row(bf, "Fax :", FullValueLabel(business, "drBFax"));
    drBAddress = row(bf, "Address :", FullValueLabel(business, "drBAddress"));
    drBAddress->setWordWrap(true);
    drTFN = row(bf, "TFN :", FullValueLabel(business, "drTFN"));
    drACN = row(bf, "ACN :", FullValueLabel(business, "drACN"));
    drABN = row(bf, "ABN :", FullValueLabel(business, "drABN"));

    // The photos, each with its own button.
    auto *photoBox = new QGroupBox(QStringLiteral("Photos"), this);
    photoBox->setObjectName(QStringLiteral("PhotoPanel"));
    auto *pl = new QGridLayout(photoBox);
    auto image = [&](const char *name, int column) {
        auto *l = new QLabel(photoBox);
        l->setObjectName(QLatin1String(name));
        l->setFixedSize(PhotoSize);
        l->setAlignment(Qt::AlignCenter);
        l->setFrameShape(QFrame::StyledPanel);
        pl->addWidget(l, 0, column);
        return l;
    };
    Image1 = image("Image1", 0);
    Image2 = image("Image2", 1);
    Button2 = new QPushButton(QStringLiteral("Change Photo"), photoBox);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(QStringLiteral("Change Photo"), photoBox);
    Button3->setObjectName(QStringLiteral("Button3"));
    pl->addWidget(Button2, 1, 0);
    pl->addWidget(Button3, 1, 1);

    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("grid"));
    // The model works on the window's ol, not on lines handed over later, so a change of ol must
    // be followed by Reset.
    model = new TDriverAddInfoModel(ol, grid);
    grid->setModel(model);
    grid->setItemDelegate(new TAddInfoDelegate(grid));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setShowGrid(false);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setFocusPolicy(Qt::NoFocus);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);

    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));

    auto *panels = new QHBoxLayout;
    panels->addWidget(personal, 3);
    panels->addWidget(vehicle, 2);
    panels->addWidget(business, 2);
    auto *lower = new QHBoxLayout;
    lower->addWidget(photoBox);
    lower->addWidget(grid, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    auto *v = new QVBoxLayout(this);
    v->addLayout(header);
    v->addLayout(panels);
    v->addLayout(lower, 1);
    v->addLayout(buttons);

    loadMobileDetailsTimer = new QTimer(this);
    loadMobileDetailsTimer->setObjectName(QStringLiteral("loadMobileDetailsTimer"));
    loadMobileDetailsTimer->setInterval(200);
    // Single shot, so each start gives one load; the handler starts it again itself when a load is
    // still running. FormShow makes the first start, not this constructor.
    loadMobileDetailsTimer->setSingleShot(true);
    connect(loadMobileDetailsTimer, &QTimer::timeout, this, &TFDriverFullDetails::loadMobileDetailsTimerTimer);
    connect(Button2, &QPushButton::clicked, this, &TFDriverFullDetails::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TFDriverFullDetails::Button3Click);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);

    ApplyTheme(this);
    int width = DefaultWidth, height = DefaultHeight;
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKey(RegistryKey(), true)) {
        width = reg.TryReadInteger(QStringLiteral("FDriverFullDetailsWidth")).value_or(DefaultWidth);
        height = reg.TryReadInteger(QStringLiteral("FDriverFullDetailsHeight")).value_or(DefaultHeight);
        reg.CloseKey();
    }
    resize(width, height);
}

TFDriverFullDetails::~TFDriverFullDetails() = default;

QString TFDriverFullDetails::SystemNumberText(const TdriverDetails &dd)
{
    // Empty unless despnono is above 0 and the padded number differs from the drno text. With
    // drNumber 37 the text is "0037": shown when drno reads "37", left blank when drno is already
    // "0037".
    if (dd.despnono <= 0)
        return {};
    const QString text = QString::asprintf("%.4d", dd.drNumber);
    return text == QString(dd.drno) ? QString() : text;
}

QString TFDriverFullDetails::PhotoFolder()
{
    // The slash is added here so that callers can append a bare file name; an empty folder stays
    // empty and does not turn into the root.
    const QString folder = UserClientFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/');
}

QImage TFDriverFullDetails::OrientedImage(const QString &filename)
{
    // The reader turns and mirrors the picture by its orientation tag (274).
    QImageReader reader(filename);
    reader.setAutoTransform(true);
    // A file that cannot be decoded gives a null image, which ShowPhoto shows as an empty label.
    return reader.read();
}

void TFDriverFullDetails::SaveSize()
{
    // A title-bar close arrives twice, from closeEvent and again from done through QDialog's own
    // close handling; the flag lets only the first one write. It is set before the key is opened,
    // so a failed open is not retried.
    if (sizeSaved)
        return;
    sizeSaved = true;
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(RegistryKey(), true))
        return;
    reg.WriteInteger(QStringLiteral("FDriverFullDetailsWidth"), width());
    reg.WriteInteger(QStringLiteral("FDriverFullDetailsHeight"), height());
    reg.CloseKey();
}

void TFDriverFullDetails::closeEvent(QCloseEvent *event)
{
    SaveSize();
    QDialog::closeEvent(event);
}

void TFDriverFullDetails::done(int result)
{
    SaveSize();
    // A load still waiting on the timer must not start once the dialog has been closed.
    loadMobileDetailsTimer->stop();
    QDialog::done(result);
}

void TFDriverFullDetails::FillLabels()
{
    // A missing handler and a lookup that returns null are treated alike: the record's labels are
    // emptied and only the number remains.
    const TdriverDetails *dd = DriverListHandler ? DriverListHandler->GetDriverDetails(drno) : nullptr;
    const auto set = [](QLabel *l, const QString &text) { l->setText(text); };
    if (!dd) {
        // Form captions are QLabels too, but unnamed, so the name test keeps them. The photo
        // labels are left to ShowPhoto.
        for (QLabel *l : findChildren<QLabel *>())
            if (!l->objectName().isEmpty() && l != Image1 && l != Image2)
                l->clear();
        drNumber->setText(QString::number(drno));
        return;
    }
    set(drNumber, QString(dd->drno));
    set(drSystemNo, SystemNumberText(*dd));
    set(drName, QString(dd->drname));
    set(DriverAddress, dd->drAddress);
    set(DriverMobile, FormatPhoneNumber(QString(dd->drmobile), true));
    set(DriverPhone, FormatPhoneNumber(QString(dd->drphone), false));
    set(DriverEmail, QString(dd->dremail));
    set(dob, DateTextBlank(dd->drDOB));
    set(licence, QString(dd->drlic));
    set(lexpires, DateTextBlank(dd->drlexpires));
    set(drStarted, DateTextBlank(dd->drstart));
    set(drFinished, DateTextBlank(dd->drfinish));
    set(DriverMake, QString(dd->drmake));
    set(DriverModel, QString(dd->drmodel));
    set(DriverYear, QString(dd->dryear));
    set(DriverRego, QString(dd->drrego));
    set(DriverEquipment, QString(dd->drequip));
    set(DriverType, QString(dd->draffil));
    set(DriverComms, QString(dd->drcomm));
    set(drBName, QString(dd->drbname));
    set(drBPhone, QString(dd->drbisph));
    set(drBFax, QString(dd->drbfax));
    set(drBAddress, dd->drbaddr);
    set(drTFN, QString(dd->drtfn));
    set(drACN, QString(dd->dracn));
    set(drABN, QString(dd->drabn));
}

void TFDriverFullDetails::FormShow()
{
    // UploadDriverPhoto deletes the document whose id is kept here, so the ids start from 0,
    // meaning no photo, until the server's list has been read.
    drPhoto_filename.clear();
    drPhoto_id = 0;
    drPhoto_timestamp = 0;
    drSecondaryPhoto_filename.clear();
    drSecondaryPhoto_id = 0;
    drSecondaryPhoto_timestamp = 0;
    FillLabels();
    for (QLabel *l : {DriverPhoneType, DriverPhoneVersion, DriverPhoneRelease, DriverPhoneConfig})
        l->clear();
    // Emptied with a reset at once, since the early returns below leave the grid as it is at this
    // point.
    ol.clear();
    model->Reset();

    QPointer<TFDriverFullDetails> self(this);
    TFQivP *link = FQivP;
    if (!link)
        return;
    if (link->busy)
        RunPendingEvents();
    if (!self)
        return;
    link->InitXML(QStringLiteral("qiv"));
    SetAttrInt(link->xml.document_element().append_child("driveraddinfo"), "drno", drno);
    const bool ok = link->MessageQiv(QStringLiteral("qivpsmallfiles"), 1, 1, 600);
    if (!self || !ok)
        return;
    std::vector<tlbl> lines;
    pugi::xml_node node = link->xml.document_element().first_child();
    // The labels may sit inside a driveraddinfo element or directly under the root; one step down
    // brings both forms to the same loop.
    if (node && qstricmp(node.name(), "driveraddinfo") == 0)
        node = node.first_child();
    for (; node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element || qstricmp(node.name(), "label") != 0)
            continue;
        // A label with two values gives three lines: one title with t, then two lines with l and
        // v. A label without values still gives its title.
        lines.push_back({true, GetAttrText(node, "name"), {}, {}});
        for (pugi::xml_node v = node.first_child(); v; v = v.next_sibling())
            if (v.type() == pugi::node_element && qstrcmp(v.name(), "value") == 0)
                lines.push_back({false, {}, GetAttrText(v, "name"), GetAttrText(v, "value")});
    }
    // The grid takes its lines at once (the photo requests below let the
    // view paint meanwhile).
    ol = std::move(lines);
    model->Reset();
    // Spans belong to the view by row number and know nothing of the new lines, so the old ones go
    // first.
    grid->clearSpans();
    for (int r = 0; r < int(ol.size()); ++r)
        if (ol[size_t(r)].title)
            grid->setSpan(r, 0, 1, 3);
    grid->setColumnWidth(0, 100);
    grid->setColumnWidth(1, 200);
    refreshDriverPhoto();
    if (!self)
        return;
    // Started last, so the phone request does not compete with the photo requests. A failure to
    // read the photos does not stop it.
    loadMobileDetailsTimer->start();
    grid->viewport()->update();
}

void TFDriverFullDetails::refreshDriverPhoto()
{
    const QString folder = PhotoFolder();
    TFQivP *link = FQivP;
    if (!link)
        return;
    QPointer<TFDriverFullDetails> self(this);
    std::vector<TDrFileList> files;
    const bool ok = TFDriverFilesPage::ListDriverFiles(link, drno, files);
    if (!self || !ok)
        return;
    const QString main = PhotoName(drno, 0), secondary = PhotoName(drno, 1);
    // A later entry of the same photo replaces an earlier one.
    for (const TDrFileList &f : files) {
        // Compared without regard to case, but the server's own spelling is kept as the local file
        // name.
        if (f.filename.compare(main, Qt::CaseInsensitive) == 0) {
            drPhoto_filename = f.filename;
            drPhoto_timestamp = f.timestamp;
            drPhoto_id = f.id;
        } else if (f.filename.compare(secondary, Qt::CaseInsensitive) == 0) {
            drSecondaryPhoto_filename = f.filename;
            drSecondaryPhoto_timestamp = f.timestamp;
            drSecondaryPhoto_id = f.id;
        }
    }
    for (int type : {0, 1}) {
        // Each label is blanked before its request, so a photo that is gone or cannot be fetched
        // does not leave the old picture standing.
        photos[type] = QImage();
        ShowPhoto(type);
        const int id = type == 0 ? drPhoto_id : drSecondaryPhoto_id;
        if (id <= 0)
            continue;
        // The name matched a reserved name: it holds no folder part.
        QString local = folder + (type == 0 ? drPhoto_filename : drSecondaryPhoto_filename);
        // InitXML would overwrite the document of a request that is still waiting, so the
        // remaining photos are left out this time.
        if (link->busy)
            break;
        QFile::remove(local);
        link->InitXML(QStringLiteral("qiv"));
        SetAttrInt(link->xml.document_element().append_child("photo"), "id", id);
        const bool fetched =
            link->MessageQivFile(QStringLiteral("signature"), 2, 120, local, QStringLiteral("the driver's photo"));
        if (!self)
            return;
        if (fetched)
            SetImagefromjpeg(local, type);
    }
}

void TFDriverFullDetails::SetImagefromjpeg(const QString &filename, int photoType)
{
    photos[photoType] = OrientedImage(filename);
    ShowPhoto(photoType);
}

void TFDriverFullDetails::ShowPhoto(int photoType)
{
    QLabel *image = photoType == 0 ? Image1 : Image2;
    const QImage &picture = photos[photoType];
    if (picture.isNull()) {
        image->clear();
        return;
    }
    // Four pixels less each way leave room for the frame: the 180 by 220 label gives 176 by 216,
    // and an 800 by 600 picture is shown at 176 by 132.
    image->setPixmap(QPixmap::fromImage(picture.scaled(image->size() - QSize(4, 4), Qt::KeepAspectRatio,
                                                       Qt::SmoothTransformation)));
    image->update();
}

void TFDriverFullDetails::Button2Click()
{
    ChangePhoto(0);
}

void TFDriverFullDetails::Button3Click()
{
    ChangePhoto(1);
}

void TFDriverFullDetails::ChangePhoto(int photoType)
{
    QPushButton *button = photoType == 0 ? Button2 : Button3;
    // Only this photo's button is off during the change; the upload lets events run, and a second
    // click would start again in the middle.
    button->setEnabled(false);
    QString file;
    const bool chosen = PromptOpenFile(QStringLiteral("Open"), file, QString(), QStringLiteral("JPEG Images (*.jpg *.jpeg)"));
    QPointer<TFDriverFullDetails> self(this);
    // UploadDriverPhoto has shown its own message for a wrong type or a failed send, so only
    // success is reported here.
    if (chosen && UploadDriverPhoto(file, photoType) && self)
        ShowInformationMessage(QStringLiteral("File uploaded successfully"));
    if (!self)
        return;
    button->setEnabled(true);
    // Read again after a failed upload too, so labels and ids follow what the server holds.
    if (chosen)
        refreshDriverPhoto();
}

bool TFDriverFullDetails::UploadDriverPhoto(const QString &filename, int photoType)
{
    const QString ext = QFileInfo(filename).suffix().toLower();
    if (ext != QLatin1String("jpg") && ext != QLatin1String("jpeg")) {
        ShowErrorMessage(QStringLiteral("You must select a JPG file"));
        return false;
    }
    // Read before the upload, because its wait lets events run and a refresh could change the
    // stored ids.
    const int oldId = photoType == 0 ? drPhoto_id : drSecondaryPhoto_id;
    const int number = drno;
    QPointer<TFDriverFullDetails> self(this);
    // The new photo goes first; the old one is deleted only once the server
    // holds its replacement, so a refused or failed upload loses nothing.
    QString why;
    // The photo goes under its reserved name whatever the chosen file is called: "holiday.jpeg" is
    // sent for driver 12 as "12_driverphoto.jpg". That name is how refreshDriverPhoto finds it.
    const TUploadResult result = UploadSigFile(
        FQivP, QStringLiteral("adddriverdocument"), [number](pugi::xml_node root) { SetAttrInt(root, "drno", number); },
        filename, PhotoName(number, photoType), TSigNameOrder::BeforeFill, &why);
    if (result == TUploadResult::Refused)
        return false;
    if (result == TUploadResult::Failed) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to send file") + QLatin1Char('\r') + QFileInfo(filename).fileName(),
                                     why));
        return false;
    }
    why.clear();
    // Old and new photo can now share one name, so the deletion goes by id. If it fails the result
    // is still true: the new photo is stored, and the next refresh takes the later of the two
    // entries.
    if (oldId > 0 && self && !TFDriverFilesPage::DeleteDriverFile(FQivP, number, oldId, &why))
        ShowErrorMessage(RefusalText(QStringLiteral("The new photo was saved, but the one it replaces could not be "
                                                    "deleted."),
                                     why));
    return true;
}

void TFDriverFullDetails::loadMobileDetailsTimerTimer()
{
    loadMobileDetailsTimer->stop();
    if (DisableMobile)
        return;
    // A load is still waiting for its reply, so this one tries again in 200 ms instead of running
    // inside it. The timer is single shot and must be started by hand.
    if (loadingMobileInfoFlag) {
        loadMobileDetailsTimer->start();
        return;
    }
    loadingMobileInfoFlag = true;
    QNetworkProxy proxy;
    ApplySystemProxy(proxy);
    // A proxy type without a host name counts as no proxy. The device is then given NoProxy
    // explicitly, which replaces a setting from an earlier load.
    const bool useProxy = proxy.type() != QNetworkProxy::NoProxy && !proxy.hostName().isEmpty();
    device.SetProxy(useProxy ? proxy : QNetworkProxy(QNetworkProxy::NoProxy));
    QPointer<TFDriverFullDetails> self(this);
    QByteArray reply;
    const bool ok = device.Post(QLatin1String(FullDetailsListPath),
                                {{QStringLiteral("company"), QString::number(DeviceCompanyId)},
                                 {QStringLiteral("drno"), QString::number(drno)}},
                                reply);
    if (!self)
        return;
    // Must run on each path from here on: a flag left set would make later timer ticks only
    // restart the timer.
    const auto finish = [this] {
        loadingMobileInfoFlag = false;
        ++mobileLoads;
    };
    if (!ok) {
        // Called before the message, whose modal wait would otherwise keep the flag set while the
        // box is open.
        finish();
        ShowErrorMessage(QStringLiteral("Could not resolve host for ") + TDeviceService::HostName() +
                         QStringLiteral(", request failed, could not load mobile information"));
        return;
    }
    const QByteArray body = DropXmlDeclaration(reply);
    pugi::xml_document doc;
    if (!doc.load_buffer(body.constData(), size_t(body.size()))) {
        finish();
        return;
    }
    const QString number = QString::number(drno);
    for (pugi::xml_node d = doc.document_element().child("device"); d; d = d.next_sibling("device")) {
        if (GetAttrText(d, "driverNumber") != number)
            continue;
        DriverPhoneType->setText(GetAttrText(d, "unitid"));
        DriverPhoneVersion->setText(GetAttrText(d, "version"));
        DriverPhoneRelease->setText(GetAttrText(d, "flavor"));
        DriverPhoneConfig->setText(IosConfigNameByFile(GetAttrText(d, "configfile")));
        break;
    }
    finish();
}

void ShowDriverFullDetails(int drno)
{
    // Lives on the stack: exec returns when the dialog closes, and the window is destroyed with
    // the function. The active window becomes the parent, which keeps the dialog above it.
    TFDriverFullDetails window(drno, QApplication::activeWindow());
    // Filled before it shows: the despatcher never sees a half-read record.
    window.FormShow();
    window.exec();
}
