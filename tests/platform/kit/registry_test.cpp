/*
 * Checks a registry that creates controllers by name, fills their Qt properties from a dictionary
 * and calls their methods by name. WebScreen is the subject: it declares properties and invokable
 * methods, which the registry reaches through string names. One test follows creation and property
 * setting, including unknown, skipped and ill-typed values; the other follows method calls, which
 * need an entry in the registry's allow-list first. Because WebScreen carries Q_OBJECT inside a
 * .cpp, the generated .moc has to be included at the end.
 */
#include "kit_fixture.h"

#include "platform/kit/navigation/registry.h"

namespace {

// The two properties differ on purpose: url goes through a getter and setter, editable is bound
// straight to its member.
class WebScreen : public kit::ViewController
{
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setUrl)
    Q_PROPERTY(bool editable MEMBER editable)

public:
    static WebScreen *create() { return new WebScreen; }
    QString url() const { return m_url; }
    void setUrl(const QString &u) { m_url = u; }
    bool editable = false;
    // Being invokable is not enough for the registry to call it; the name must be registered as
    // well.
    Q_INVOKABLE int add(int a, int b) { return a + b; }
    Q_INVOKABLE void wipe() { m_url.clear(); }

private:
    QString m_url;
};

TEST(RegistryTest, ScreenByClassNameGetsKnownKeysAndSwallowsTheRest)
{
    kit::Registry registry;
    registry.registerController<WebScreen>(QStringLiteral("WebScreen"));
    QStringList unknown;
    registry.setUnknownKeyHandler([&](QObject *, const QString &key) { unknown << key; });

    // create() returns a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<kit::ViewController> vc(registry.create(QStringLiteral("WebScreen")));
    ASSERT_NE(vc, nullptr);
    fnd::Dict params;
    // WebScreen does not declare title, so this key also shows that inherited properties are
    // found.
    params.set(QStringLiteral("title"), QStringLiteral("帮助"));
    params.set(QStringLiteral("url"), QStringLiteral("http://127.0.0.1/help.html"));
    params.set(QStringLiteral("noSuchKey"), 5);
    // An integer for a bool property: 1 has to arrive as true.
    params.set(QStringLiteral("editable"), 1);
    params.set(QStringLiteral("skipMe"), QStringLiteral("x"));
    registry.setValues(vc.get(), params, {QStringLiteral("skipMe")});
    auto *web = static_cast<WebScreen *>(vc.get());
    EXPECT_EQ(web->title(), QStringLiteral("帮助"));
    EXPECT_EQ(web->url(), QStringLiteral("http://127.0.0.1/help.html"));
    EXPECT_TRUE(web->editable);
    // skipMe was passed in the ignore list, so it is neither set nor reported, and noSuchKey is
    // left as the sole unknown key.
    EXPECT_EQ(unknown, QStringList({"noSuchKey"}));

    // A nil value resets; a value of the wrong kind is refused.
    EXPECT_TRUE(kit::Registry::setValue(web, QStringLiteral("url"), fnd::Value()));
    EXPECT_TRUE(web->url().isEmpty());
    EXPECT_FALSE(kit::Registry::setValue(web, QStringLiteral("url"), fnd::Array{1}));
    EXPECT_EQ(kit::Registry::value(web, QStringLiteral("title")),
              fnd::Value(QStringLiteral("帮助")));

    // A real Qt class name yields null as well: what counts is registration, not whether the class
    // exists.
    EXPECT_EQ(registry.create(QStringLiteral("QObject")), nullptr);
    EXPECT_EQ(registry.create(QStringLiteral("NotRegistered")), nullptr);
    EXPECT_EQ(registry.create(QString()), nullptr);
}

TEST(RegistryTest, OnlyAllowedMethodsAreCalled)
{
    kit::Registry registry;
    registry.registerMethod(QStringLiteral("WebScreen"), QStringLiteral("add"));
    WebScreen web;
    web.setUrl(QStringLiteral("x"));
    // The int result comes back widened to 64 bits, so the expected value is built from a qint64.
    EXPECT_EQ(registry.invoke(&web, QStringLiteral("add"), fnd::Array{2, 3}),
              fnd::Value(qint64(5)));
    // add() takes two arguments; with one the call is refused and the result is nil.
    EXPECT_TRUE(registry.invoke(&web, QStringLiteral("add"), fnd::Array{2}).isNil());
    EXPECT_TRUE(registry.invoke(&web, QStringLiteral("wipe")).isNil());
    EXPECT_EQ(web.url(), QStringLiteral("x")) << "not on the allow-list";
    // The allow-list goes by class name and covers subclasses: an entry for the base class admits
    // wipe(), although WebScreen is what declares it.
    registry.registerMethod(QStringLiteral("kit::ViewController"), QStringLiteral("wipe"));
    registry.invoke(&web, QStringLiteral("wipe"));
    EXPECT_TRUE(web.url().isEmpty()) << "allowed through a base class";
}

} // namespace

#include "registry_test.moc"
