// The value editor: value to text and back for every kind, the format and validation
// alert, leaving unchanged, clearing, quotation marks and the help screen, typing Chinese.

#include "ui_fixture.h"

#include "platform/foundation/notification_center.h"
#include <QCoreApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/controls/text_input.h"
#include "ui/bases/LCTextViewController.h"
#include "ui/bases/ScreenRegistry.h"
#include "ui/keyvalue/LCKeyValueEditConBase.h"

using fnd::Array;
using fnd::Dict;
using fnd::Value;

// Stands in for the screen that opened the editor and records what it is told. The three lists
// grow together, one entry per call, so equal positions belong to the same change unless a test
// clears one of them.
class EditListener : public QObject, public LCKeyValueEditConDelegate
{
public:
    void lcKeyValueEditConDelegateChange(LCKeyValueEditConBase *editor) override
    {
        // Everything is copied out during the call, so the tests can check it after the editor has
        // left the navigation stack.
        values.append(editor->value());
        keys << editor->key();
        paths.push_back(editor->indexPath());
    }
    Array values;
    QStringList keys;
    std::vector<kit::IndexPath> paths;
};

// Opens editors on top of the root screen and leaves them the way a user does, with one listener
// collecting the results of a whole test.
class EditScreen : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        configure({});
        ui::registerScreens();
    }
    // Sets everything before the push, because the editor builds its text and buttons from these
    // values when it appears. The key and the index path are arbitrary marks that the listener
    // must get back unchanged. The returned pointer is for use while the editor is on the stack;
    // the tests do not delete it.
    LCKeyValueEditConBase *open(const Dict &info, const Value &value)
    {
        auto *editor = LCKeyValueEditConBase::create();
        editor->setKeyInfo(info);
        editor->setKey(QStringLiteral("k"));
        editor->setValue(value);
        editor->setDelegate(&listener);
        editor->setIndexPath({1, 4});
        editor->setTitle(QStringLiteral("编辑"));
        push(editor);
        return editor;
    }
    // Types the text over the old one and goes back.
    void leaveWith(LCKeyValueEditConBase *editor, const QString &text)
    {
        editor->textView()->setText(text);
        // The first left item is the back button. Pressing it is what checks and saves the text,
        // so afterwards either the editor has been popped or an alert is up.
        editor->navigationItem()->leftBarButtonItems().front()->trigger();
        driver.waitForAnimations();
    }

    EditListener listener;
};

TEST_F(EditScreen, RoundTripsEveryKind)
{
    // The text expected on opening is kept apart from the text typed, so each row checks both
    // directions: value to text, then text to value.
    struct Case
    {
        Dict info;
        Value value;
        QString shown;
        QString typed;
        Value stored;
    };
    // Outer white space is trimmed from strings and ignored around numbers. For BOOL, "yes" gives
    // true and "+00" gives false. A URL entry may have words before the address and is stored
    // whole. Arrays and dictionaries are shown as compact JSON, while typed JSON may contain
    // spaces.
    const Case cases[] = {
        {Dict{{"kv_valueType", "NSString"}}, "旧书名", "旧书名", "  新书名\n", "新书名"},
        {Dict{{"kv_valueType", "NSNumber"}}, 12, "12", " 15.5 ", 15.5},
        {Dict{{"kv_valueType", "BOOL"}}, false, "0", "yes", true},
        {Dict{{"kv_valueType", "BOOL"}}, true, "1", "+00", false},
        {Dict{{"kv_valueType", "URL"}}, "http://127.0.0.1/a", "http://127.0.0.1/a",
         "见 https://127.0.0.1/b?q=1", "见 https://127.0.0.1/b?q=1"},
        {Dict{{"kv_valueType", "NSArray"}}, Array{1, "a"}, "[1,\"a\"]", "[2, \"b\"]",
         Array{2, "b"}},
        {Dict{{"kv_valueType", "NSDictionary"}}, Dict{{"a", 1}}, "{\"a\":1}", "{\"b\": [true]}",
         Dict{{"b", Array{true}}}},
        // Without a type the current value's kind decides.
        {Dict{{"kv_defaultValue", 0}}, 3, "3", "4", 4.0},
        {Dict{{"kv_title", "书名"}}, "文字", "文字", " 新 ", "新"},
    };
    for (const Case &c : cases) {
        // Cleared on every pass so that the size check means one call per editor. The keys and
        // paths are not cleared, so their front entries after the loop come from the first case.
        listener.values.clear();
        LCKeyValueEditConBase *editor = open(c.info, c.value);
        EXPECT_EQ(editor->textView()->text(), c.shown);
        leaveWith(editor, c.typed);
        ASSERT_EQ(listener.values.size(), 1) << c.typed.toStdString();
        EXPECT_EQ(listener.values.at(0), c.stored) << c.typed.toStdString();
        EXPECT_EQ(nav->topViewController(), root);
    }
    EXPECT_EQ(listener.keys.front(), u"k");
    EXPECT_EQ(listener.paths.front(), (kit::IndexPath{1, 4}));
}

TEST_F(EditScreen, BadTextRaisesTheAlertAndKeepsTheEditorOpen)
{
    struct Case
    {
        Dict info;
        Value value;
        QString typed;
        QString error;
    };
    // Near misses on purpose: "12ab" starts with a number, "[1]" is valid JSON but no dictionary,
    // and the address lacks a scheme. The limits are passed just barely, with 10.5 against 10 and
    // three characters against two.
    const Case cases[] = {
        {Dict{{"kv_valueType", "NSNumber"}}, 1, "12ab", "格式错误:NSNumber"},
        {Dict{{"kv_valueType", "NSDictionary"}}, Dict{}, "[1]", "格式错误:NSDictionary"},
        {Dict{{"kv_valueType", "URL"}}, "", "www.example.com", "格式错误:URL"},
        {Dict{{"kv_valueType", "NSNumber"}, {"kv_valueMax", 10}}, 1, "10.5", "大于最大值:10"},
        {Dict{{"kv_valueType", "NSString"}, {"kv_maxLength", 2}}, "", "三个字", "超过最大长度:2"},
    };
    for (const Case &c : cases) {
        LCKeyValueEditConBase *editor = open(c.info, c.value);
        leaveWith(editor, c.typed);
        kit::AlertController *alert = driver.topAlert();
        ASSERT_TRUE(alert) << c.typed.toStdString();
        EXPECT_EQ(alert->title(), c.error);
        EXPECT_EQ(alert->message(), u"点击不保存将直接返回上一级");
        // Choosing to go on editing must keep the same editor and the rejected text, so that the
        // user can correct it instead of typing it again.
        ASSERT_TRUE(driver.answerAlert(QStringLiteral("继续编辑")));
        driver.waitForAnimations();
        EXPECT_EQ(nav->topViewController(), editor);
        EXPECT_EQ(editor->textView()->text(), c.typed);
        // Leaving without saving tells nobody.
        editor->navigationItem()->leftBarButtonItems().front()->trigger();
        driver.waitForAnimations();
        ASSERT_TRUE(driver.answerAlert(QStringLiteral("不保存")));
        driver.waitForAnimations();
        EXPECT_EQ(nav->topViewController(), root);
    }
    // Checked once after all cases: neither the rejected texts nor leaving without saving may
    // reach the delegate.
    EXPECT_TRUE(listener.values.isEmpty());
}

TEST_F(EditScreen, UnchangedClearedAndQuoted)
{
    LCKeyValueEditConBase *editor = open(Dict{{"kv_valueType", "NSDictionary"}}, Dict{{"a", 1}});
    // The text equals what the editor showed for this value, so it closes without a call to the
    // delegate.
    leaveWith(editor, QStringLiteral("{\"a\":1}"));
    EXPECT_TRUE(listener.values.isEmpty());
    EXPECT_EQ(nav->topViewController(), root);

    editor = open(Dict{{"kv_valueType", "NSString"}}, "旧");
    // Text that is blank after trimming clears the value. The delegate is called, but with nil and
    // not with an empty string.
    leaveWith(editor, QStringLiteral("  \n "));
    ASSERT_EQ(listener.values.size(), 1);
    EXPECT_TRUE(listener.values.at(0).isNil());

    editor = open(Dict{{"kv_valueType", "NSString"}}, Value());
    // Curly double and single quotation marks become straight ones, while the Chinese comma
    // between them stays. The listener was not cleared, so this is its second entry.
    leaveWith(editor, QStringLiteral("他说“好”，‘行’"));
    ASSERT_EQ(listener.values.size(), 2);
    EXPECT_EQ(listener.values.at(1), Value("他说\"好\"，'行'"));
}

TEST_F(EditScreen, HelpOpensThePlaceholderReadOnly)
{
    // Without limits there is nothing to explain, so no help button may appear.
    LCKeyValueEditConBase *plain = open(Dict{{"kv_valueType", "NSString"}}, "x");
    EXPECT_TRUE(plain->navigationItem()->rightBarButtonItems().empty());
    pop();

    LCKeyValueEditConBase *editor =
        open(Dict{{"kv_valueType", "NSNumber"}, {"kv_valueMin", 1}, {"kv_valueMax", 10}}, 5);
    // The hint is put together from the two limits, 1 and 10, and the help screen further down
    // must show the same sentence.
    EXPECT_EQ(editor->textView()->placeholder(), u"需大于1且小于10");
    ASSERT_EQ(editor->navigationItem()->rightBarButtonItems().size(), 1u);
    const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR);
    // The folder may not exist yet, and saving the picture would then fail.
    QDir().mkpath(dir);
    ASSERT_TRUE(driver.saveScreenshot(dir + QStringLiteral("/value_editor.png")));
    kit::BarButtonItem *help = editor->navigationItem()->rightBarButtonItems().front();
    EXPECT_EQ(help->title(), u"帮助");
    help->trigger();
    driver.waitForAnimations();
    auto *text = dynamic_cast<LCTextViewController *>(nav->topViewController());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), u"需大于1且小于10");
    EXPECT_FALSE(text->textView()->isEditable());
    EXPECT_EQ(text->textView()->text(), u"需大于1且小于10");
}

TEST_F(EditScreen, KeyboardShortensTheTextView)
{
    LCKeyValueEditConBase *editor = open(Dict{{"kv_valueType", "NSString"}}, "x");
    const double height = editor->view()->bounds().height();
    // Posting the notification by hand replaces a real keyboard. The frame is x, y, width and
    // height, and the text view must give up its height of 300 at the bottom.
    fnd::NotificationCenter::defaultCenter().post(QStringLiteral("kitKeyboardWillShow"), {},
                                                  Dict{{"frame", Array{0, 500, 390, 300}}});
    EXPECT_DOUBLE_EQ(editor->textView()->frame().bottom(), height - 300);
    // The text starts below the translucent bar.
    EXPECT_DOUBLE_EQ(editor->textView()->frame().top(), nav->navigationBar()->frame().bottom());
}

// Chinese reaches the text both as a key's text and as an input method's commit, in a field
// written as prose and in one edited as code, and is handed back.
TEST_F(EditScreen, TakesChineseFromKeysAndInputMethods)
{
    // No value is set on these editors, so the typed text counts as a change and is reported in
    // both passes. The listener keeps the first pass's entry, which is why the last one is
    // checked.
    for (const bool code : {false, true}) {
        SCOPED_TRACE(code ? "code" : "prose");
        auto *editor = LCKeyValueEditConBase::create();
        editor->setKeyInfo(Dict{{"kv_valueType", "NSString"}});
        editor->setDelegate(&listener);
        editor->setCodeText(code);
        push(editor);
        QPlainTextEdit *text = editor->textView()->editor();
        EXPECT_TRUE(text->testAttribute(Qt::WA_InputMethodEnabled));
        // Any of these hints would tell an input method to offer Latin letters, digits or address
        // characters only, and so keep Chinese out.
        EXPECT_FALSE(text->inputMethodHints() &
                     (Qt::ImhLatinOnly | Qt::ImhDigitsOnly | Qt::ImhUrlCharactersOnly));

        // The key code is the character's own code point, but what gets inserted is the text
        // carried by the event.
        QKeyEvent key(QEvent::KeyPress, 0x9752, Qt::NoModifier, QStringLiteral("青"));
        QCoreApplication::sendEvent(text, &key);
        // Letters still being composed are displayed but are not part of the document. The commit
        // that follows ends the composition, so "deng" must not remain in the text.
        QInputMethodEvent preedit(QStringLiteral("deng"), {});
        QCoreApplication::sendEvent(text, &preedit);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("灯"));
        QCoreApplication::sendEvent(text, &commit);
        EXPECT_EQ(editor->textView()->text(), u"青灯");
        leaveWith(editor, editor->textView()->text());
        ASSERT_FALSE(listener.values.isEmpty());
        EXPECT_EQ(listener.values.last(), Value("青灯"));
    }
}
