#pragma once
// Alerts and action sheets: a title, a message, actions in order (default, cancel,
// destructive), text fields for alerts, a forced dark look when the controller is told so.
// On a pad an action sheet is a pop-over anchored at a bar item or a view; on a phone it
// rises from the bottom. A tapped action closes the alert, then its handler runs. Return in
// a text field goes on to the next one, and in the last one confirms (the last default
// action). An alert without fields takes the keyboard: Return confirms it (the last default
// action, else its cancel action), Escape reaches the window, which cancels it, and the arrows,
// Page Up/Down, Home and End scroll a message taller than its room.

#include "platform/kit/navigation/view_controller.h"

#include <limits>

namespace kit {

class TextField;
class Button;
class ScrollView;

class AlertAction
{
public:
    enum Style { Default = 0, Cancel = 1, Destructive = 2 };
    using Handler = std::function<void(AlertAction *)>;

    AlertAction(const QString &title, Style style, Handler handler)
        : m_title(title), m_style(style), m_handler(std::move(handler))
    {
    }
    virtual ~AlertAction() = default;

    QString title() const { return m_title; }
    Style style() const { return m_style; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    void run()
    {
        if (m_handler) m_handler(this);
    }

private:
    QString m_title;
    Style m_style;
    Handler m_handler;
    bool m_enabled = true;
};

class AlertController : public ViewController
{
public:
    enum Style { ActionSheet = 0, Alert = 1 };
    AlertController(const QString &title, const QString &message, Style style,
                    QObject *parent = nullptr);
    ~AlertController() override;

    QString message() const { return m_message; }
    Style preferredStyle() const { return m_style; }
    // Takes ownership. A second cancel action is refused, as on the platform.
    void addAction(AlertAction *action);
    std::vector<AlertAction *> actions() const;
    void addTextField(const std::function<void(TextField *)> &configure = {});
    // A field with a line above it that names what it holds: a placeholder says so only
    // while the field is empty.
    void addTextField(const QString &label, const std::function<void(TextField *)> &configure);
    std::vector<TextField *> textFields() const;

    // The button that stands for an action (nullptr for a pop-over's cancel, which is a tap
    // outside).
    Button *buttonForAction(const AlertAction *action) const;
    // What a tap on the action's button does: close, then run the handler.
    void tapAction(AlertAction *action);
    // A tap beside the box chooses the cancel action, as it always does beside an action
    // sheet. Set before the view loads.
    void setCancelsOnTapOutside(bool cancels) { m_cancelsOnTapOutside = cancels; }

protected:
    void loadView() override;
    void layoutChildViews() override;
    // The first text field takes the keyboard: typing goes into it at once; without fields
    // the alert's own view does.
    void viewDidAppear(bool animated) override;
    // Return or Enter on an alert without a field focused; the keys that scroll its message.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Return in a field: the next field takes the keyboard; in the last one the alert's last
    // enabled default action is tapped, as a click on its button would.
    void returnPressed(TextField *field);
    // Up, Down, Page Up, Page Down, Home and End on a message that scrolls move it as a
    // list's keys would; answers whether the key was taken.
    bool scrollMessage(int key);
    // The action Return chooses: the last enabled default action.
    AlertAction *confirmingAction() const;
    // Lays the content out at that width and answers its size: no taller than room when the
    // message can scroll enough to fit it in.
    QSizeF layoutContent(double width, double room = std::numeric_limits<double>::infinity());
    // Places the content with that much of the message shown.
    QSizeF placeContent(double width, double message);
    bool isPopover() const;
    QString m_message;
    Style m_style;
    std::vector<std::unique_ptr<AlertAction>> m_actions;
    struct FieldSetup
    {
        QString label;
        std::function<void(TextField *)> configure;
    };
    std::vector<FieldSetup> m_fieldSetups;
    std::vector<QPointer<TextField>> m_fields;
    // Beside m_fields: each field's label, null for a field without one.
    std::vector<QPointer<View>> m_fieldLabels;
    std::vector<std::pair<AlertAction *, QPointer<Button>>> m_buttons;
    QPointer<View> m_box;
    QPointer<View> m_cancelBox;
    QPointer<View> m_titleLabel;
    QPointer<View> m_messageLabel;
    // Holds the message label.
    QPointer<ScrollView> m_messageScroll;
    bool m_done = false;
    bool m_cancelsOnTapOutside = false;
};

} // namespace kit
