#pragma once
// The two colour themes of the console, "Dark Mode" and "Classic". Each control
// carries its colour role in its Tag (an integer property the window code sets
// with SetTag); ApplyTheme colours a window and everything in it from the theme
// in force (CurrentTheme).
//
// Kinds of control and the Qt classes that play them:
//   form: any window; frame: the program's own widget classes; panel: QFrame,
//   or a QWidget given a Tag; group box: QGroupBox; scroll box: QScrollArea;
//   shape: a widget with the property "shape" true; status bar: QStatusBar;
//   label: QLabel; check box: QCheckBox; radio button: QRadioButton;
//   speed button: QToolButton; edit: QLineEdit; spin edit: QAbstractSpinBox;
//   combo box: QComboBox; memo: QPlainTextEdit, QTextEdit; push button:
//   QPushButton; grid: QTableView; list box: QListView; check list box:
//   QListWidget with the property "checkList" true; list view: QTreeView;
//   Tag 100 button: any QAbstractButton.
// Backgrounds are the palette's Window role (filled), inputs and grids use
// Base and Text, buttons Button and ButtonText, texts WindowText.
#include "platform/Colour.h"

#include <QColor>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <optional>

class QObject;
class QWidget;

constexpr int ThemeColourCount = 109;

class TDespatchTheme {
public:
    QString Name;
    std::array<TColor, ThemeColourCount> colours{};
};

// Index 0 "Dark Mode", index 1 "Classic".
extern QList<std::shared_ptr<TDespatchTheme>> ThemeList;

// Empties ThemeList and adds the two themes.
void BuildThemeList();

// The theme in force: ThemeList[CurrentTheme], or Classic when CurrentTheme is
// out of range (the list is built on first use).
const TDespatchTheme &CurrentDespatchTheme();
// Colour `index` of the theme in force; invalid QColor outside 0..108.
QColor ThemeColour(int index);

// The colour-role number of a control (0 when never set).
void SetTag(QObject *object, int tag);
int TagOf(const QObject *object);

// The tags of the work frames' own dark panels and their white captions: the
// frame, its heading and options panel (30: slate in both themes, dark slate
// in Classic) and the texts and check boxes on them (32: white).
constexpr int ThemeTagFramePanel = 30;
constexpr int ThemeTagFrameText = 32;

// ApplyTheme first brings the application's own colours to the theme in
// force (ApplyThemeToApplication), then colours the window's controls.
void ApplyTheme(QWidget *windowOrFrame);
void ApplyThemeToTree(QObject *component);
// The application's own colours: what a widget shows where neither its
// window's theme nor its owner gave it a colour. Menus, scroll bars, a
// drop-down list's list as it first drops, tool tips and the windows the
// program does not colour itself take them. The light
// theme keeps the workstation's colours (SystemPalette); the dark theme lays
// its window, list and text colours over them, and its window colour on the
// scroll bars, and leaves buttons and the selection colour the
// workstation's. Does nothing when they already follow the theme in force.
void ApplyThemeToApplication();
void ApplyThemeToControl(QObject *component);

// The theme's job-list grid colours: tag 77 for the grids, whose background
// is colour 77 and text colour 78.
constexpr int ThemeTagGrid = 77;
// A grid colour that is one of the themes' own (colour `index` of either
// theme, or none) becomes that colour of the theme in force; a colour of the
// despatcher's choosing stays. The job lists keep their background and text
// this way when the theme is switched or a stored colour came from the other
// theme. A list whose design colour differs from Classic's (the allocated
// lists' cream) passes it as `design`: it is one of the theme's own too, and
// is what Classic shows.
QColor FollowThemeColour(const QColor &colour, int index, const QColor &design = QColor());

// A list colour of a site's setting or a row rule in the theme in force: in
// Dark Mode the Classic lists' own paper colours (white, cream) become the
// theme's list colour `index` (77) and their black text the theme's text
// colour (`index` 78); any other colour tells something and stays, and in
// Classic every colour stays.
QColor ThemeListColour(const QColor &colour, int index);

// A row colour of the Classic look that tells a kind (a message list's
// pale green pick-ups, blue drops, pink messages) in the theme in force: in
// Classic the colour itself, in Dark Mode a dark shade of its hue, which the
// theme's light text reads on. A grey (no hue) is the theme's list colour.
QColor ThemeRowShade(const QColor &classic);

// The fill of a mark painted on a grid cell of colour `ground` (a contact
// ball, a disc of a list's flags), where nothing but its fill tells it from
// the row: in Classic the colour itself; in Dark Mode, whose dark list would
// swallow a dark blue or red mark, a lighter shade of its hue that stands
// out from the ground by 3:1.
QColor ThemeMarkColour(const QColor &colour, const QColor &ground);

// Header text colour of the owner-drawn grids: colour 97 for tag 77, 98 for 80,
// 99 for 83 (the grid text colour 78 for any other tag).
QColor ThemeHeaderFontColour(int tag);

// Item data role that marks a header item of a check list (QListWidget with the
// property "checkList" set true); ApplyTheme colours those items.
constexpr int ThemeHeaderItemRole = 0x0100 + 0x7E0;   // Qt::UserRole + 0x7E0

// The theme choice of the workstation: the integer value GlobalTheme under
// RegistryRoot, key "\Software\Zenk" + RegistrySuffix + "\themes". Start-up
// reads it and the theme switch writes it through these, so the choice
// survives a restart; the log-in reads it again once a company (and with it
// its own key) is chosen, as the switch writes it there. StoredThemeChoice
// gives none when the key holds no value naming a theme (0 or 1);
// ReadThemeChoice then gives 1 (Classic).
QString ThemeKey();
std::optional<int> StoredThemeChoice();
int ReadThemeChoice();
bool WriteThemeChoice(int theme);
