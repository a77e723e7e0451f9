// The numeric edit: its key filter, its reading of text, its two faces and
// its range check, in Brazilian regional settings ("," decimal, "." groups).
#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <tuple>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

#include "ui/Messages.h"
#include "ui/TNumEdit.h"

using recall::ui::TNumEdit;

namespace {

// Types `keys` into the widget: "\b" is Backspace, "\r" Enter, other
// characters below 32 are Ctrl+letter (1 is Ctrl+A, 22 Ctrl+V).
void type(QWidget *w, const QString &keys)
{
    for (QChar c : keys) {
        const char16_t u = c.unicode();
        // Backspace is 8 and Enter is 13, so both must be tested before the general test for codes
        // below 32, which would send them as Ctrl+H and Ctrl+M. For the rest, 26 ("\x1a") becomes
        // Key_A + 25, that is Ctrl+Z.
        if (u == u'\b')
            QTest::keyClick(w, Qt::Key_Backspace);
        else if (u == u'\r')
            QTest::keyClick(w, Qt::Key_Return);
        else if (u < 32)
            QTest::keyClick(w, Qt::Key(Qt::Key_A + u - 1), Qt::ControlModifier);
        else
            QTest::keyClick(w, char(u));
    }
}

// A shown, active window with two numeric fields, one under the other.
struct TwoFields {
    // Must stay declared ahead of the fields, whose initializers take its address as parent. The
    // window owns both edits and deletes them, so nothing here does.
    QWidget window;
    // Created before `second`, which puts it ahead in Qt's tab order; windowOpeningEntersItsField
    // counts on this one getting the focus when the window opens.
    TNumEdit *first = new TNumEdit(&window);
    TNumEdit *second = new TNumEdit(&window);
    TwoFields()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(second);
    }
    // False if the window does not become active in time. Callers wrap it in QVERIFY, because
    // hasFocus() holds only in an active window and the focus tests would mean nothing without
    // one.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowActive(&window);
    }
};

} // namespace

// Qt Test runs the private slots as tests: a function ending in _data fills the table for its
// namesake, which then runs once per row. initTestCase runs once before them all, init before
// every test and every row. m_beeps is the state they share; the beep handler raises it.
class TestNumEdit : public QObject {
    Q_OBJECT

    int m_beeps = 0;

private slots:
    void initTestCase()
    {
        // The expected texts are in Brazilian form, so the default locale has to be set before a
        // test reads or formats a number.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // The handler stays installed for the whole run and turns beeps into a count that the
        // tests can compare.
        recall::ui::setBeepHandler([this] { ++m_beeps; });
    }
    // Without this a row would also count the beeps of the rows before it.
    void init() { m_beeps = 0; }

    void keys_data();
    void keys();
    void reading_data();
    void reading();
    void formatting_data();
    void formatting();
    void faces();
    void typingStopsAtVisibleWidth();
    void rangeCheckKeepsFocus();
    void clickIntoUnfocusedSelectsAll();
    void windowOpeningEntersItsField();
    void keyEventsOfTheWindow();
    void leavingShowsTheValueRead();
};

// A row gives the state before the keys, the keys, and the state after them. Values must be
// streamed in column order; the plain string literals become QString, which is the type keys()
// fetches.
void TestNumEdit::keys_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret"); // -1: the whole text selected
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedCaret");
    // One beep is expected for a refused key and none for a key that is accepted or silently
    // ignored.
    QTest::addColumn<int>("beeps");

    // Either separator key types the regional one.
    QTest::newRow("dot types comma") << 2 << "12" << 2 << "."
                                     << ""
                                     << "12," << 3 << 0;
    QTest::newRow("comma types comma") << 2 << "12" << 2 << ","
                                       << ""
                                       << "12," << 3 << 0;
    QTest::newRow("no separator without decimals") << 0 << "12" << 2 << ","
                                                   << ""
                                                   << "12" << 2 << 1;
    // Only digits, separators, minus, Backspace and the clipboard commands.
    QTest::newRow("letters, blank, plus refused") << 2 << "12" << 2 << "a +"
                                                  << ""
                                                  << "12" << 2 << 3;
    // The codes 1 and 26 are sent as Ctrl+A and Ctrl+Z; both are refused, hence two beeps.
    QTest::newRow("ctrl+a and ctrl+z refused") << 2 << "12" << 1 << "\x01\x1a"
                                               << ""
                                               << "12" << 1 << 2;
    QTest::newRow("digits typed") << 0 << "" << 0 << "1203"
                                  << ""
                                  << "1203" << 4 << 0;
    QTest::newRow("enter is not typed") << 0 << "12" << 2 << "\r"
                                        << ""
                                        << "12" << 2 << 0;
    // Minus toggles the sign, the caret stays beside its digit.
    QTest::newRow("minus makes negative") << 0 << "25" << 1 << "-"
                                          << ""
                                          << "-25" << 2 << 0;
    // The caret stands after the 2. Removing the sign shifts the digits one place left, so
    // position 2 becomes 1.
    QTest::newRow("minus makes positive") << 0 << "-25" << 2 << "-"
                                          << ""
                                          << "25" << 1 << 0;
    // The caret is already at 0 and cannot move left with the digits, so it stays there.
    QTest::newRow("minus before a negative") << 0 << "-25" << 0 << "-"
                                             << ""
                                             << "25" << 0 << 0;
    QTest::newRow("minus on zero does nothing") << 0 << "0" << 1 << "-"
                                                << ""
                                                << "0" << 1 << 0;
    // With everything selected the minus replaces the text instead of toggling its sign: "-", not
    // "-25".
    QTest::newRow("minus replaces whole selection") << 0 << "25" << -1 << "-"
                                                    << ""
                                                    << "-" << 1 << 0;
    QTest::newRow("minus into empty text") << 0 << "" << 0 << "-"
                                           << ""
                                           << "-" << 1 << 0;
    // Nothing may be typed in front of the minus sign.
    QTest::newRow("digit before minus refused") << 0 << "-25" << 0 << "5"
                                                << ""
                                                << "-25" << 0 << 1;
    QTest::newRow("backspace before minus refused") << 0 << "-25" << 0 << "\b"
                                                    << ""
                                                    << "-25" << 0 << 1;
    // Position 1 is just behind the sign, the first place where a digit is accepted in a negative
    // number.
    QTest::newRow("digit after minus typed") << 0 << "-25" << 1 << "7"
                                             << ""
                                             << "-725" << 2 << 0;
    // Full decimal part.
    QTest::newRow("digit at end of full decimals refused") << 2 << "12,34" << 5 << "5"
                                                           << ""
                                                           << "12,34" << 5 << 1;
    // Full decimals stop further digits at the end, not deletion.
    QTest::newRow("backspace at end of full decimals") << 2 << "12,34" << 5 << "\b"
                                                       << ""
                                                       << "12,3" << 4 << 0;
    // The 9 goes in at position 3, giving "12,934"; cut to two places that is "12,93", so the old
    // last digit drops out.
    QTest::newRow("digit in full decimals shifts") << 2 << "12,34" << 3 << "9"
                                                   << ""
                                                   << "12,93" << 4 << 0;
    // The caret is before the separator, so the integer part grows and the decimals stay as they
    // are.
    QTest::newRow("integer digit with full decimals") << 2 << "12,34" << 2 << "5"
                                                      << ""
                                                      << "125,34" << 3 << 0;
    // The separator, 1 and 2 fit; the 3 comes at the end of full decimals and gives the one beep.
    QTest::newRow("decimals fill then stop") << 2 << "7" << 1 << ",123"
                                             << ""
                                             << "7,12" << 4 << 1;
    // The separator.
    QTest::newRow("separator cuts to decimals") << 2 << "12345" << 1 << ","
                                                << ""
                                                << "1,23" << 2 << 0;
    // The text keeps its one separator, at index 2, and the caret moves from 1 to 3, just behind
    // it, without a beep.
    QTest::newRow("second separator jumps past first") << 2 << "12,34" << 1 << ","
                                                       << ""
                                                       << "12,34" << 3 << 0;
    QTest::newRow("separator replaces whole selection") << 2 << "12,34" << -1 << "."
                                                        << ""
                                                        << "," << 1 << 0;
    // Pasted text is not filtered.
    QTest::newRow("paste taken as is") << 2 << "" << 0 << "\x16"
                                       << "x1.234,5-y"
                                       << "x1.234,5-y" << 10 << 0;
}

// The edit is neither shown nor focused: QTest::keyClick delivers the events straight to the
// widget it is given.
void TestNumEdit::keys()
{
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, keys);
    QFETCH(QString, clipboard);
    QFETCH(QString, expected);
    QFETCH(int, expectedCaret);
    QFETCH(int, beeps);

    TNumEdit edit;
    // Comes before setText because setDecimals can rewrite the text, as faces() shows; the row's
    // starting text must reach the keys unchanged.
    edit.setDecimals(decimals);
    // Wide enough for the texts in the table, so that the visible-width limit tested in
    // typingStopsAtVisibleWidth refuses no key here.
    edit.resize(200, edit.sizeHint().height());
    edit.setText(text);
    if (caret < 0)
        edit.selectAll();
    else
        edit.setCursorPosition(caret);
    // The clipboard outlives a row, but the one row that pastes also sets it, so old contents do
    // not matter.
    if (!clipboard.isEmpty())
        QApplication::clipboard()->setText(clipboard);
    type(&edit, keys);
    QCOMPARE(edit.text(), expected);
    QCOMPARE(edit.cursorPosition(), expectedCaret);
    QCOMPARE(m_beeps, beeps);
}

// The rows pin these reading rules: a minus counts just as the very first character, the first ","
// starts the decimals, and other characters that are not digits are skipped.
void TestNumEdit::reading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("grouped") << "1.234,56" << 1234.56;
    QTest::newRow("negative") << "-12" << -12.0;
    QTest::newRow("inner minus ignored") << "1-2" << 12.0;
    // The blank takes index 0, so the minus is no longer the first character.
    QTest::newRow("minus after blank ignored") << " -5" << 5.0;
    QTest::newRow("lone minus") << "-" << 0.0;
    QTest::newRow("minus zero") << "-0,00" << 0.0;
    QTest::newRow("second separator skipped") << "12,3,4" << 12.34;
    QTest::newRow("leading separator") << ",5" << 0.5;
    QTest::newRow("letters only") << "abc" << 0.0;
    // The x and the group dot are skipped, "1234,5" is read, and the minus and y behind it change
    // nothing.
    QTest::newRow("pasted mixture") << "x1.234,5-y" << 1234.5;
}

void TestNumEdit::reading()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    TNumEdit edit;
    edit.setText(text);
    QCOMPARE(edit.Value(), value);
    // QCOMPARE takes -0.0 and 0.0 as equal, so the sign bit needs a check of its own; "-0,00" and
    // "-" are the rows that could produce it.
    QVERIFY2(!std::signbit(edit.Value()) || value < 0, "never a negative zero");
}

void TestNumEdit::formatting_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<QString>("text");
    QTest::newRow("grouped") << 1234.5 << 2 << true << "1.234,50";
    QTest::newRow("plain") << 1234.5 << 2 << false << "1234,50";
    QTest::newRow("zero, no decimals") << 0.0 << 0 << true << "0";
    QTest::newRow("zero, two decimals") << 0.0 << 2 << true << "0,00";
    // 0.125 is exact in binary, so this is a true tie: rounding half to even would give 0,12.
    QTest::newRow("half away from zero") << 0.125 << 2 << false << "0,13";
    QTest::newRow("negative half away from zero") << -0.125 << 2 << false << "-0,13";
    // The sign is decided after rounding: -0.004 becomes 0 at two places and must not show as
    // "-0,00".
    QTest::newRow("tiny negative is zero") << -0.004 << 2 << false << "0,00";
    QTest::newRow("millions grouped") << -1234567.891 << 1 << true << "-1.234.567,9";
    // Groups must be set after rounding, since 999.5 gains its fourth digit only then.
    QTest::newRow("rounding carries into a group") << 999.5 << 0 << true << "1.000";
    // The zero right after the separator has to survive: 50 thousandths are "050", not "50".
    QTest::newRow("small fraction padded") << 0.05 << 3 << false << "0,050";
}

void TestNumEdit::formatting()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(bool, grouped);
    QFETCH(QString, text);
    // formatValue is static, so no widget is needed.
    QCOMPARE(TNumEdit::formatValue(value, decimals, grouped), text);
}

// Unfocused it paints the display form; focused, the text is the edit form
// and all of it is selected.
void TestNumEdit::faces()
{
    TwoFields f;
    TNumEdit *edit = f.first;
    TNumEdit *other = f.second;
    // Without focus, text() already holds the edit form without group dots; the grouped form comes
    // from unfocusedText().
    edit->setValue(1234.5);
    QCOMPARE(edit->text(), QStringLiteral("1234,50"));
    QCOMPARE(edit->unfocusedText(), QStringLiteral("1.234,50"));
    edit->setShowSeparator(false);
    QCOMPARE(edit->unfocusedText(), QStringLiteral("1234,50"));
    edit->setShowSeparator(true);

    // Neither of the two forms: it has a group dot but a single decimal. Entering the field must
    // turn it into "1234,50".
    edit->setText(QStringLiteral("1.234,5"));
    QVERIFY(f.show());
    other->setFocus();
    // Created once the other field has the focus, so that an entry made while the window opened is
    // not counted.
    QSignalSpy entered(edit, &TNumEdit::OnEnter);
    edit->setFocus(Qt::TabFocusReason);
    QCOMPARE(entered.count(), 1);
    QCOMPARE(edit->text(), QStringLiteral("1234,50"));
    QCOMPARE(edit->selectedText(), edit->text());

    // Writing Value or Decimals while focused selects the new text.
    edit->setCursorPosition(0);
    // The caret move just before cleared the selection, so the one found below comes from this
    // call. 1234.5 at no decimals rounds away from zero to 1235.
    edit->setDecimals(0);
    QCOMPARE(edit->text(), QStringLiteral("1235"));
    QCOMPARE(edit->selectedText(), QStringLiteral("1235"));

    edit->setAlignment(TNumEdit::taCenter);
    // The qualified call asks the line edit itself, which proves that taCenter was passed on to
    // Qt.
    QVERIFY(edit->QLineEdit::alignment() & Qt::AlignHCenter);
    other->setValue(0);
    QCOMPARE(other->unfocusedText(), QStringLiteral("0,00"));
    // An empty text shows 0 in the control's decimals.
    other->clear();
    QCOMPARE(other->unfocusedText(), QStringLiteral("0,00"));
}

// The edit does not scroll: a number wider than the box cannot be typed.
void TestNumEdit::typingStopsAtVisibleWidth()
{
    TNumEdit edit;
    edit.setDecimals(0);
    // Far too narrow for twenty digits in an ordinary font.
    edit.resize(60, edit.sizeHint().height());
    edit.clear();
    type(&edit, QStringLiteral("12345678901234567890"));
    QVERIFY(edit.text().size() > 2);
    QVERIFY(edit.text().size() < 20);
    // How many digits fit depends on the font, so the count is not fixed: if 6 fit, the other 14
    // keys must have beeped once each.
    QCOMPARE(m_beeps, 20 - int(edit.text().size()));
    QVERIFY(edit.fontMetrics().horizontalAdvance(edit.text()) < edit.width());
}

void TestNumEdit::rangeCheckKeepsFocus()
{
    TwoFields f;
    TNumEdit *edit = f.first;
    TNumEdit *next = f.second;
    edit->setDecimals(0);
    edit->setMinValue(1);
    edit->setMaxValue(10);
    // The next field's own range would fail too: it never got the focus, so
    // it must run no check of its own.
    next->setMinValue(5);
    next->setMaxValue(6);
    QSignalSpy exits(edit, &TNumEdit::OnExit);
    QSignalSpy nextExits(next, &TNumEdit::OnExit);
    QVERIFY(f.show());

    edit->setFocus(Qt::TabFocusReason);
    // setValue accepts a number outside 1 to 10; the range is checked when the field is left.
    edit->setValue(50);
    next->setFocus(Qt::TabFocusReason);
    // Checked without waiting for events: the focus must be back by the time setFocus returns.
    QVERIFY(edit->hasFocus());
    // Two beeps would mean that the next field had run its own check while the focus was handed
    // back.
    QCOMPARE(m_beeps, 1);
    // A refused leave is no exit for either field, and the bad number is selected so that typing
    // replaces it.
    QCOMPARE(exits.count(), 0);
    QCOMPARE(nextExits.count(), 0);
    QCOMPARE(edit->selectedText(), QStringLiteral("50"));

    // A bound itself passes.
    edit->setValue(10);
    next->setFocus(Qt::TabFocusReason);
    QVERIFY(next->hasFocus());
    QCOMPARE(exits.count(), 1);

    // With a handler the handler is told instead of the beep; Min 1 and
    // Max 0 refuse every value.
    QSignalSpy outOfRange(edit, &TNumEdit::OnOutOfRange);
    // 5 lies within this field's range of 5 to 6; otherwise it would hold the focus and the next
    // line could not enter `edit`.
    next->setValue(5);
    edit->setFocus(Qt::TabFocusReason);
    edit->setMaxValue(0);
    m_beeps = 0;
    // 0 meets the maximum but not the minimum, 1 the reverse, and -3 fails the minimum; with Min
    // above Max no value meets both.
    for (double v : {0.0, 1.0, -3.0}) {
        edit->setValue(v);
        next->setFocus(Qt::TabFocusReason);
        QVERIFY(edit->hasFocus());
    }
    QCOMPARE(outOfRange.count(), 3);
    QCOMPARE(m_beeps, 0);
    // Still the one exit from the value 10 above.
    QCOMPARE(exits.count(), 1);
}

void TestNumEdit::clickIntoUnfocusedSelectsAll()
{
    TwoFields f;
    TNumEdit *edit = f.first;
    edit->setValue(1234.5);
    QVERIFY(f.show());
    // The first field may have got the focus as the window opened; the click must find it
    // unfocused.
    f.second->setFocus();
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, edit->height() / 2));
    QVERIFY(edit->hasFocus());
    // A press in a line edit normally places the caret, which would undo the selection made on
    // entry; the whole text must still be selected after the click.
    QCOMPARE(edit->selectedText(), QStringLiteral("1234,50"));
    // A second click places the caret.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, edit->height() / 2));
    QVERIFY(!edit->hasSelectedText());
}

// A window's first field is entered as the window opens, and again when it
// opens again; closing the window or switching away is no exit.
void TestNumEdit::windowOpeningEntersItsField()
{
    TwoFields f;
    // Both spies must exist before the window is shown, since the first entry happens while it
    // opens.
    QSignalSpy entered(f.first, &TNumEdit::OnEnter);
    QSignalSpy exits(f.first, &TNumEdit::OnExit);
    QVERIFY(f.show());
    QCOMPARE(entered.count(), 1);
    QWidget elsewhere;
    elsewhere.show();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    QApplication::setActiveWindow(&f.window);
    // Activation can arrive later through the event loop, so this waits for the focus.
    QTRY_VERIFY(f.first->hasFocus());
    // Coming back from another window is no new entry, although the field regains the keyboard
    // focus.
    QCOMPARE(entered.count(), 1);
    f.window.close();
    QVERIFY(f.show());
    // Closing and showing again does count as an entry, the second one.
    QCOMPARE(entered.count(), 2);
    QCOMPARE(exits.count(), 0);
}

// A window's key handlers see the key first and may change or drop it.
void TestNumEdit::keyEventsOfTheWindow()
{
    TNumEdit edit;
    edit.setDecimals(0);
    edit.resize(200, edit.sizeHint().height());
    edit.clear();
    int f3 = 0;
    // The key is passed by reference: writing 0 drops it, any other change would replace it.
    edit.OnKeyDown = [&](TNumEdit *, int &key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_F3) {
            ++f3;
            key = 0;
        }
    };
    // Works on the typed character in the same way, with a null QChar to drop it.
    edit.OnKeyPress = [](TNumEdit *, QChar &key) {
        if (key == u'x')
            key = u'7';
        else if (key == u'y')
            key = QChar();
    };
    QTest::keyClick(&edit, Qt::Key_F3);
    // The 1 is typed, x arrives as 7 and y is dropped, which leaves "17". No beep is expected, so
    // the filter must see the changed character and not the letter.
    type(&edit, QStringLiteral("1xy"));
    QCOMPARE(f3, 1);
    QCOMPARE(edit.text(), QStringLiteral("17"));
    QCOMPARE(m_beeps, 0);
}

// Pasted text is taken as it is while the field is edited; leaving the
// field shows the number that will be used, rounded to the field's places.
void TestNumEdit::leavingShowsTheValueRead()
{
    TwoFields f;
    QVERIFY(f.show());
    // Counts the exits made in the loop, where each case leaves the field once.
    QSignalSpy exits(f.first, &TNumEdit::OnExit);
    const std::tuple<int, const char *, const char *> cases[] = {
        {2, "x1.234,5-y", "1234,50"},
        {0, "7a8", "78"},
        {0, "2,5", "3"}, // halves away from zero: Value then reads 3
    };
    for (const auto &[decimals, pasted, shown] : cases) {
        f.first->setDecimals(decimals);
        f.first->setFocus(Qt::TabFocusReason);
        QGuiApplication::clipboard()->setText(QString::fromUtf8(pasted));
        f.first->selectAll();
        // A real Ctrl+V, so the text takes the same way in as a user's paste and must arrive
        // unfiltered.
        QTest::keyClick(f.first, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.first->text(), QString::fromUtf8(pasted));
        f.second->setFocus(Qt::TabFocusReason);
        QCOMPARE(f.first->text(), QString::fromUtf8(shown));
        // Value must agree with the text now shown: after "2,5" without decimals it reads 3, not
        // 2.5.
        QCOMPARE(f.first->Value(), TNumEdit::TextToValue(QString::fromUtf8(shown)));
    }
    QCOMPARE(exits.count(), 3);
}

// Supplies main() with a QApplication, which the widgets and the clipboard need. The .moc include
// after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestNumEdit)
#include "tst_numedit.moc"
