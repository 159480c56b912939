// The directory's window as a user of the keys, the mouse or a screen reader meets it:
// which row the actions act on, the columns fitted to their texts after a change, where
// the keyboard's focus is shown, and where Tab goes.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <memory>
#include <set>

#include "tests/common/case_name.h"
#include "tests/common/eventually.h"
#include "tests/common/xdg_home.h"
#include "tools/directory/directory_state.h"
#include "tools/directory/directory_window.h"
#include "tools/directory/session_list_model.h"

namespace {

void WriteSession(const QString& name, const QByteArray& text) {
    QFile file(directory::SessionsFolder() + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A directory window on a sessions folder of the test's own, shown and active, once the
// files given are read.
class DirectoryWindowTest : public testing::Test {
protected:
    void Open(const QList<QPair<QString, QByteArray>>& files) {
        ASSERT_TRUE(directory::MakeSessionsFolder());
        for (const auto& [name, text] : files) WriteSession(name, text);
        window_ = std::make_unique<DirectoryWindow>();
        QSignalSpy read(window_->Model(), &SessionListModel::AllRead);
        ASSERT_TRUE(window_->Model()->Unread() == 0 || read.wait(5000));
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        view_ = window_->findChild<QTableView*>();
        ASSERT_NE(view_, nullptr);
        QApplication::processEvents();
    }
    void TearDown() override { window_.reset(); }

    QAction* Action(const QString& text) const {
        for (QAction* action : window_->findChildren<QAction*>())
            if (action->text() == text) return action;
        return nullptr;
    }
    QToolButton* ToolButton(const QString& text) const {
        for (QToolButton* button : window_->findChildren<QToolButton*>())
            if (button->text() == text) return button;
        return nullptr;
    }
    // The row of the view that shows host.
    int RowOf(const QString& host) const {
        for (int row = 0; row < view_->model()->rowCount(); ++row)
            if (view_->model()->index(row, SessionListModel::HOST).data().toString() == host)
                return row;
        return -1;
    }
    // The texts of the box an action opens, which is then closed without its action.
    QString BoxOf(QAction* action) const {
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            shown = box->text() + QLatin1Char('\n') + box->informativeText();
            box->reject();
        });
        action->trigger();
        return shown;
    }

    XdgHome home_;
    std::unique_ptr<DirectoryWindow> window_;
    QTableView* view_ = nullptr;
};

QByteArray Host(const QByteArray& name, const QByteArray& rest = {}) {
    return "[Host]\nName=" + name + "\nPhone=555-0101\n" + rest;
}

// The ways a user selects a row: each leaves the second host the one acted on.
struct SelectCase {
    const char* what;
    std::function<void(QTableView*, int row)> select;
};

const SelectCase SELECT_CASES[] = {
    {"a click",
     [](QTableView* view, int row) {
         const QRect cell = view->visualRect(view->model()->index(row, SessionListModel::NUMBER));
         QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
     }},
    {"the keys",
     [](QTableView* view, int row) {
         view->setFocus();
         QTest::keyClick(view, row > view->currentIndex().row() ? Qt::Key_Down : Qt::Key_Up);
     }},
    // As a screen reader selects through AT-SPI: the selection moves, and nothing else.
    {"a screen readers selection",
     [](QTableView* view, int row) {
         QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
         ASSERT_NE(table, nullptr);
         ASSERT_NE(table->tableInterface(), nullptr);
         ASSERT_TRUE(table->tableInterface()->selectRow(row));
     }},
};

class SelectedRow : public DirectoryWindowTest, public testing::WithParamInterface<SelectCase> {};

}   // namespace

// Before, the actions took the current row, which a selection made through the
// accessibility interface leaves where it was: Delete asked about, and Dial called, the
// other file.
TEST_P(SelectedRow, IsTheRowEveryActionActsOn) {
    Open({{QStringLiteral("first.ini"), Host("First host")},
          {QStringLiteral("second.ini"), Host("Second host")}});
    const int first = RowOf(QStringLiteral("First host"));
    const int second = RowOf(QStringLiteral("Second host"));
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    view_->setCurrentIndex(view_->model()->index(first, 0));
    GetParam().select(view_, second);
    QApplication::processEvents();

    EXPECT_EQ(view_->currentIndex().row(), second) << "the keys would go on from another row";
    QAction* remove = Action(QStringLiteral("De&lete…"));
    ASSERT_NE(remove, nullptr);
    const QString asked = BoxOf(remove);
    EXPECT_TRUE(asked.contains(QStringLiteral("Second host"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("second.ini"))) << asked.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, SelectedRow, testing::ValuesIn(SELECT_CASES), CaseName<SelectCase>);

namespace {

// A session's file changed on disk after the first read: its column must take the
// longer text.
struct FitCase {
    const char* what;
    int column;
    QByteArray before, after;
};

const FitCase FIT_CASES[] = {
    {"a name made longer", SessionListModel::HOST, Host("Busy"), Host("Busy Bulletin Board")},
    {"a number made longer", SessionListModel::NUMBER, "[Host]\nName=N\nPhone=1\n",
     "[Host]\nName=N\nPhone=0049 30 5555 0101 0202\n"},
    {"hours past four digits", SessionListModel::TOTAL_TIME, Host("T", "[Total]\nHours=1\n"),
     Host("T", "[Total]\nHours=32767\nMinutes=59\nSeconds=59\n")},
};

class ColumnFit : public DirectoryWindowTest, public testing::WithParamInterface<FitCase> {};

}   // namespace

TEST_P(ColumnFit, FollowsAChangedText) {
    const FitCase& c = GetParam();
    Open({{QStringLiteral("host.ini"), c.before}});
    const int column = c.column;
    const int before = view_->columnWidth(column);
    WriteSession(QStringLiteral("host.ini"), c.after);
    const QModelIndex cell = view_->model()->index(0, column);
    const QString beforeText = cell.data().toString();
    ASSERT_TRUE(Eventually([&] { return cell.data().toString() != beforeText; }))
        << "the change was never read";
    auto wanted = [&] {
        return std::max(static_cast<QAbstractItemView*>(view_)->sizeHintForColumn(column),
                        view_->horizontalHeader()->sectionSizeHint(column));
    };
    EXPECT_TRUE(Eventually([&] { return view_->columnWidth(column) >= wanted(); }, 2000))
        << view_->columnWidth(column) << " wide for a text of " << wanted();
    EXPECT_GT(view_->columnWidth(column), before);
}

INSTANTIATE_TEST_SUITE_P(Table, ColumnFit, testing::ValuesIn(FIT_CASES), CaseName<FitCase>);

namespace {

// What a screen reader calls a control: its accessible name, a tool button's text.
QString NameOf(QWidget* w) {
    if (!w->accessibleName().isEmpty()) return w->accessibleName();
    if (auto* button = qobject_cast<QToolButton*>(w)) return button->text();
    return w->objectName();
}

// Where Tab goes from the widget with the focus, once round: the controls it reaches,
// by their names.
std::set<QString> TabChain(QWidget* window) {
    std::set<QString> reached;
    QWidget* start = QApplication::focusWidget();
    if (!start) return reached;
    for (int presses = 0; presses < 40; ++presses) {
        QWidget* focused = QApplication::focusWidget();
        reached.insert(NameOf(focused));
        QTest::keyClick(focused, Qt::Key_Tab);
        QApplication::processEvents();
        if (QApplication::focusWidget() == start ||
            !window->isAncestorOf(QApplication::focusWidget()))
            break;
    }
    return reached;
}

// Every control of the window a user can press or type into, enabled and shown: the
// toolbar's buttons, the filter, the list or the empty list's buttons.
std::set<QString> Controls(QWidget* window) {
    std::set<QString> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || !w->isEnabled()) continue;
        if (qobject_cast<QToolButton*>(w) && qobject_cast<QToolBar*>(w->parentWidget()))
            controls.insert(NameOf(w));
        else if (qobject_cast<QPushButton*>(w) || qobject_cast<QTableView*>(w))
            controls.insert(w->accessibleName());
        else if (qobject_cast<QLineEdit*>(w) && !w->accessibleName().isEmpty())
            controls.insert(w->accessibleName());
    }
    return controls;
}

struct TabCase {
    const char* what;
    QList<QPair<QString, QByteArray>> files;
};

const TabCase TAB_CASES[] = {
    {"a list of sessions", {{QStringLiteral("host.ini"), "[Host]\nName=Host\n"}}},
    {"an empty list", {}},
};

class TabChainOf : public DirectoryWindowTest, public testing::WithParamInterface<TabCase> {};

}   // namespace

// Before, the toolbar's buttons took no focus: Tab went from the filter to the list and
// back, and Dial, Edit or Delete were out of its reach.
TEST_P(TabChainOf, ReachesEveryControlOfTheWindow) {
    Open(GetParam().files);
    QWidget* first = QApplication::focusWidget();
    if (!first) {
        window_->findChild<QLineEdit*>()->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    const std::set<QString> controls = Controls(window_.get());
    ASSERT_GE(controls.size(), 4u);
    const std::set<QString> reached = TabChain(window_.get());
    for (const QString& control : controls)
        EXPECT_TRUE(reached.count(control)) << "Tab never reaches " << control.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, TabChainOf, testing::ValuesIn(TAB_CASES), CaseName<TabCase>);

// Where the keys go is seen: with the focus, the current row is framed across its whole
// width; without it, the selected row is drawn paler. Before, a thin frame about the
// first cell alone, drawn only after a Tab press, was all that told them apart.
TEST_F(DirectoryWindowTest, TheListShowsWhereTheFocusIs) {
    Open({{QStringLiteral("a.ini"), Host("A host")}, {QStringLiteral("b.ini"), Host("B host")}});
    view_->setCurrentIndex(view_->model()->index(1, 0));
    // An empty cell of the row that is shown (the last run's of a session never dialled):
    // its middle shows the fill, its top edge the frame.
    QRect empty;
    for (int column = SessionListModel::LAST_RUN; column > 0 && empty.isEmpty(); --column) {
        const QModelIndex cell = view_->model()->index(1, column);
        const QRect shown = view_->visualRect(cell).intersected(view_->viewport()->rect());
        if (cell.data().toString().isEmpty() && cell.data(Qt::CheckStateRole).isNull() &&
            shown.width() > 20)
            empty = shown;
    }
    ASSERT_FALSE(empty.isEmpty()) << "no empty cell of the row is shown";
    auto drawn = [&] {
        QApplication::processEvents();
        return view_->viewport()->grab().toImage().scaled(view_->viewport()->size());
    };
    auto colourAt = [](const QImage& image, QPoint at) {
        return image.pixelColor(at).name().toStdString();
    };
    const QPoint middle = empty.center();
    const QPoint edge(empty.center().x(), empty.top());

    window_->findChild<QLineEdit*>()->setFocus(Qt::OtherFocusReason);
    const QImage without = drawn();
    // As the window gives the list the focus when it opens, before any key is pressed.
    view_->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(view_->hasFocus());
    const QImage with = drawn();

    EXPECT_NE(colourAt(with, middle), colourAt(without, middle))
        << "the selected row looks the same with the focus and without";
    EXPECT_NE(colourAt(with, edge), colourAt(with, middle))
        << "no frame about the row while the list has the focus";
    EXPECT_EQ(colourAt(without, edge), colourAt(without, middle))
        << "a frame on the row of a list without the focus";
}

// A column the user has sized (by dragging its edge) keeps that width through a change.
TEST_F(DirectoryWindowTest, AColumnTheUserSizedKeepsItsWidth) {
    Open({{QStringLiteral("host.ini"), Host("Short")}});
    view_->horizontalHeader()->resizeSection(SessionListModel::HOST, 40);
    WriteSession(QStringLiteral("host.ini"), Host("A much longer name"));
    const QModelIndex cell = view_->model()->index(0, SessionListModel::HOST);
    ASSERT_TRUE(Eventually([&] { return cell.data().toString() == "A much longer name"; }));
    QTest::qWait(50);
    EXPECT_EQ(view_->columnWidth(SessionListModel::HOST), 40);
}

// Enter on a toolbar button reached with Tab presses that button, as on any button,
// rather than dial the selected row through Dial's key.
TEST_F(DirectoryWindowTest, EnterPressesTheToolbarButtonThatHasTheFocus) {
    Open({{QStringLiteral("host.ini"), Host("A host")}});
    QToolButton* remove = ToolButton(QStringLiteral("Delete…"));
    ASSERT_NE(remove, nullptr);
    remove->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(remove->hasFocus());
    QString asked;
    bool closed = false;
    auto answer = [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked = box->text();
            box->reject();
            closed = true;
        }
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, answer);
    poll.start(20);
    QTest::keyClick(remove, Qt::Key_Return);
    EXPECT_TRUE(Eventually([&] { return closed; }, 2000)) << "Enter did not press Delete";
    EXPECT_TRUE(asked.contains(QStringLiteral("A host"))) << asked.toStdString();
}

// A toolbar button reached with Tab is marked, as the style marks no tool button: the
// window about it looks otherwise than while the filter has the focus.
TEST_F(DirectoryWindowTest, AToolbarButtonWithTheFocusIsFramed) {
    Open({{QStringLiteral("host.ini"), Host("A host")}});
    QToolButton* edit = ToolButton(QStringLiteral("Edit…"));
    ASSERT_NE(edit, nullptr);
    const QRect around =
        QRect(edit->mapTo(window_.get(), QPoint(0, 0)), edit->size()).adjusted(-3, -3, 3, 3);
    auto drawn = [&] {
        QApplication::processEvents();
        return window_->grab(around).toImage();
    };
    window_->findChild<QLineEdit*>()->setFocus(Qt::TabFocusReason);
    const QImage without = drawn();
    edit->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_NE(drawn(), without) << "the button with the focus looks as it does without";
}
