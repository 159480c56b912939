#include "tools/editor/modem_page.h"

#include <climits>
#include <cstdlib>

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <string_view>

#include "platform/common/com_names.h"
#include "tools/check/port_settings.h"
#include "tools/common/keys.h"

namespace {

// The line settings and the words of their values, from the lowest the port set-up
// takes to its highest.
constexpr const char* DATA_BITS[] = {
    QT_TRANSLATE_NOOP("ModemPage", "5 data bits"), QT_TRANSLATE_NOOP("ModemPage", "6 data bits"),
    QT_TRANSLATE_NOOP("ModemPage", "7 data bits"), QT_TRANSLATE_NOOP("ModemPage", "8 data bits")};
constexpr const char* PARITIES[] = {
    QT_TRANSLATE_NOOP("ModemPage", "None"), QT_TRANSLATE_NOOP("ModemPage", "Odd"),
    QT_TRANSLATE_NOOP("ModemPage", "Even"), QT_TRANSLATE_NOOP("ModemPage", "Mark"),
    QT_TRANSLATE_NOOP("ModemPage", "Space")};
// Linux sends two stop bits for one and a half.
constexpr const char* STOP_BITS[] = {QT_TRANSLATE_NOOP("ModemPage", "1 stop bit"),
                                     QT_TRANSLATE_NOOP("ModemPage", "1½ stop bits (2 on Linux)"),
                                     QT_TRANSLATE_NOOP("ModemPage", "2 stop bits")};

struct LineChoice {
    const char* key;     // in [Comm]
    const char* label;   // with its accelerator
    const char* name;    // for the accessibility bus
    const char* const* words;
    int count;
};

constexpr LineChoice LINE_CHOICES[] = {
    {"Databits", QT_TRANSLATE_NOOP("ModemPage", "&Character size:"),
     QT_TRANSLATE_NOOP("ModemPage", "Data bits"), DATA_BITS, std::size(DATA_BITS)},
    {"Parity", QT_TRANSLATE_NOOP("ModemPage", "Pa&rity:"), QT_TRANSLATE_NOOP("ModemPage", "Parity"),
     PARITIES, std::size(PARITIES)},
    {"StopBits", QT_TRANSLATE_NOOP("ModemPage", "Character &ends with:"),
     QT_TRANSLATE_NOOP("ModemPage", "Stop bits"), STOP_BITS, std::size(STOP_BITS)},
};

// The port set-up's bounds of a key (a key it has none for is taken as a key of no value).
constexpr check::PortSetting SettingOf(std::string_view key) {
    for (const check::PortSetting& s : check::PORT_SETTINGS)
        if (key == s.key) return s;
    return {"", 0, -1, ""};
}

// Each choice offers exactly what the port set-up takes, and nothing it refuses.
constexpr bool OffersWhatThePortTakes() {
    for (const LineChoice& c : LINE_CHOICES) {
        const check::PortSetting s = SettingOf(c.key);
        if (s.highest - s.lowest + 1 != c.count) return false;
    }
    return true;
}
static_assert(OffersWhatThePortTakes());

QString WordOf(const LineChoice& c, int value) {
    const int at = value - SettingOf(c.key).lowest;
    return at >= 0 && at < c.count ? ModemPage::tr(c.words[at]) : QString::number(value);
}

}   // namespace

ModemPage::ModemPage(EditedSession& session, FieldBindings& fields, FindingNotes& notes,
                     QWidget* parent)
    : EditorPage(session, fields, notes, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* intro =
        new QLabel(tr("The serial ports of this computer, and what answers on "
                      "them. Choose the one your modem is on."));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    list_ = new QTreeWidget;
    list_->setColumnCount(2);
    list_->setHeaderLabels({tr("Port"), tr("What is known")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    list_->setAccessibleName(tr("Serial ports"));
    auto* listLabel = new QLabel(tr("&Ports:"));
    listLabel->setBuddy(list_);
    layout->addWidget(listLabel);
    layout->addWidget(list_, 1);

    detail_ = new QLabel;
    detail_->setWordWrap(true);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail_->setAccessibleName(tr("About the chosen port"));
    layout->addWidget(detail_);

    auto* bar = new QHBoxLayout;
    progress_ = new QProgressBar;
    progress_->setAccessibleName(tr("Search progress"));
    progress_->setFormat(tr("%v of %m ports looked at"));
    stop_ = new QPushButton(tr("S&top"));
    stop_->setAccessibleName(tr("Stop the search"));
    stop_->setAutoDefault(false);
    again_ = new QPushButton(tr("Search &again"));
    again_->setAccessibleName(tr("Search again"));
    again_->setAutoDefault(false);
    bar->addWidget(progress_, 1);
    bar->addWidget(stop_);
    bar->addWidget(again_);
    layout->addLayout(bar);

    auto* form = new QFormLayout;
    port_ = new QLineEdit;
    port_->setAccessibleName(tr("Port name"));
    form->addRow(tr("P&ort name:"), port_);
    form->addRow(Bind(port_, "Comm", "Port"));
    speed_ = new QLineEdit;
    speed_->setValidator(new QIntValidator(1, 4000000, speed_));
    speed_->setAccessibleName(tr("Speed in bit/s"));
    form->addRow(tr("Spee&d (bit/s):"), speed_);
    form->addRow(Bind(speed_, "Comm", "Speed"));
    QStringList defaults;
    for (const LineChoice& c : LINE_CHOICES) {
        auto* box = new QComboBox;
        box->setAccessibleName(tr(c.name));
        const int lowest = SettingOf(c.key).lowest;
        for (int i = 0; i < c.count; ++i) box->addItem(tr(c.words[i]), lowest + i);
        form->addRow(tr(c.label), box);
        form->addRow(Bind(box, "Comm", c.key));
        line_.emplace_back(c.key, box);
        defaults << WordOf(c, FindSessionKey("Comm", c.key)->intDefault);
    }
    auto* lineDefaults =
        new QLabel(tr("When the file does not say: %1, parity %2, %3.")
                       .arg(defaults.value(0), defaults.value(1), defaults.value(2)));
    lineDefaults->setWordWrap(true);
    lineDefaults->setTextFormat(Qt::PlainText);
    lineDefaults->setAccessibleName(tr("The line's settings by default"));
    form->addRow(lineDefaults);
    init_ = new QLineEdit;
    init_->setAccessibleName(tr("Init string"));
    form->addRow(tr("&Init string:"), init_);
    form->addRow(Bind(init_, "Modem", "Init"));
    layout->addLayout(form);
    // A modem chosen writes the rest of the two sections.
    Shows("Comm");
    Shows("Modem");

    connect(&search_, &PortSearch::Listed, this, [this](int count) {
        list_->clear();
        for (int row = 0; row < count; ++row) AddRow(row);
        Load();
        ShowProgress();
    });
    // A device plugged in after the listing, at the end of the list; the file's own port
    // is current, unless the user is on a row already.
    connect(&search_, &PortSearch::Appeared, this, [this](int row) {
        AddRow(row);
        if (!list_->currentItem()) Load();
        ShowProgress();
    });
    // A device unplugged or plugged in: the file is as it was, but the findings about its
    // port are judged again.
    connect(&search_, &PortSearch::MachineChanged, this,
            [this] { session_.Change(EditedSession::Origin::Search, [](SessionText&) {}); });
    connect(&search_, &PortSearch::Updated, this, [this](int row) {
        ShowRow(row);
        ShowProgress();
        // In a new file, the first modem found is the sensible choice until the user
        // makes another; an existing file keeps its port until the user chooses.
        if (!chosen_ && session_.Text().IsNew() &&
            search_.Ports()[static_cast<size_t>(row)].kind == PortState::Kind::Modem) {
            list_->setCurrentItem(list_->topLevelItem(row));
            Choose(row);
        }
    });
    connect(&search_, &PortSearch::Finished, this, [this](bool) { ShowProgress(); });
    connect(stop_, &QPushButton::clicked, &search_, &PortSearch::Stop);
    connect(again_, &QPushButton::clicked, this, &ModemPage::StartSearch);
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!item) return;
        int row = item->data(0, Qt::UserRole).toInt();
        const PortState& p = search_.Ports()[static_cast<size_t>(row)];
        detail_->setText(p.detail);
    });
    // A choice of the user's: a click, the keys that move in the list.
    connect(list_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { Choose(item->data(0, Qt::UserRole).toInt()); });
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && moving_) Choose(item->data(0, Qt::UserRole).toInt());
    });
    list_->installEventFilter(this);
    // A port typed in is a choice too: no modem found later takes its place.
    connect(port_, &QLineEdit::textEdited, this, [this] { chosen_ = true; });
    setFocusProxy(list_);
}

QComboBox* ModemPage::LineField(const char* key) const {
    for (const auto& [k, box] : line_)
        if (std::string_view(k) == key) return box;
    return nullptr;
}

void ModemPage::Load() {
    char real[PATH_MAX];
    const std::string port = EditedSession::DeviceOf(session_.Text().Read("Comm", "Port"));
    const std::string device = ::realpath(port.c_str(), real) ? real : port;
    for (int row = 0; row < list_->topLevelItemCount(); ++row)
        if (search_.Ports()[static_cast<size_t>(row)].device.path == device)
            list_->setCurrentItem(list_->topLevelItem(row));
}

bool ModemPage::eventFilter(QObject* watched, QEvent* event) {
    // A row the user moves to with the keys is the user's choice; one that the list makes
    // current by itself (the first row on taking the focus) is not.
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        moving_ = true;
        QTimer::singleShot(0, this, [this] { moving_ = false; });
    }
    return QWidget::eventFilter(watched, event);
}

void ModemPage::AddRow(int row) {
    auto* item = new QTreeWidgetItem(list_);
    item->setData(0, Qt::UserRole, row);
    ShowRow(row);
}

void ModemPage::StartSearch() {
    detail_->clear();
    list_->clear();
    search_.Start();
    progress_->setMaximum(0);   // busy until the ports are listed
    progress_->setFormat(tr("Looking for serial ports…"));
    stop_->setEnabled(true);
    again_->setEnabled(false);
}

void ModemPage::ShowRow(int row) {
    QTreeWidgetItem* item = list_->topLevelItem(row);
    if (!item) return;
    const PortState& p = search_.Ports()[static_cast<size_t>(row)];
    // The device's own name (a by-id name says what it is); the path in the tip.
    // A COM link of the dialer's own is shown by what it leads to.
    const std::string& stable = p.device.stable;
    const std::string folder = common::DosDevicesFolder();
    std::string shown = stable.substr(stable.rfind('/') + 1);
    if (!folder.empty() && stable.rfind(folder + "/", 0) == 0)
        shown = common::DevicePath(stable.substr(folder.size() + 1)).value_or(stable);
    QString name = QString::fromStdString(shown);
    if (!p.device.com.empty()) name = QString::fromStdString(p.device.com) + " — " + name;
    item->setText(0, name);
    item->setToolTip(0, QString::fromStdString(stable));
    item->setText(1, p.summary);
    item->setToolTip(1, p.detail);
    if (list_->currentItem() == item) detail_->setText(p.detail);
}

void ModemPage::ShowProgress() {
    const int total = static_cast<int>(search_.Ports().size());
    int done = 0;
    for (const PortState& p : search_.Ports()) done += p.kind != PortState::Kind::Searching;
    progress_->setMaximum(std::max(total, 1));
    progress_->setValue(total ? done : 1);
    if (total == 0)
        progress_->setFormat(tr("No serial ports found"));
    else
        progress_->setFormat(tr("%v of %m ports looked at"));
    stop_->setEnabled(search_.Running());
    again_->setEnabled(!search_.Running());
}

void ModemPage::Choose(int row) {
    const PortState& p = search_.Ports()[static_cast<size_t>(row)];
    chosen_ = true;
    const std::string port = probe::SkeletonPort(p.device, PortSearch::SearchRoots());
    // A device without a COM name gets the first free one, linked to its by-id name
    // where it has one, so that it keeps it across a replug.
    if (p.device.com.empty()) {
        std::string why;
        QString said;
        if (common::MakeComLink(common::ComNumber(port), p.device.stable, &why)) {
            search_.Named(row, port);
            said = tr("%1 now stands for %2.")
                       .arg(QString::fromStdString(port), QString::fromStdString(p.device.stable));
        } else {
            said = tr("%1 could not be made: %2")
                       .arg(QString::fromStdString(port), QString::fromStdString(why));
        }
        ShowRow(row);
        detail_->setText(p.detail + "\n" + said);
    }
    // Not the user's own typing: a new file that holds only this has nothing to lose.
    session_.Change(EditedSession::Origin::Search, [&](SessionText& text) {
        if (p.kind == PortState::Kind::Modem) {
            for (const probe::SkeletonKey& k : probe::SkeletonKeys(port, p.found))
                text.Set(k.section, k.key, k.value);
        } else {
            text.Set("Comm", "Port", port);
        }
    });
}
