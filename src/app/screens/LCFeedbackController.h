#pragma once
// "联系开发者": a message of 10 to 100 characters and the history of every message written,
// newest first, kept in "txt_historyfeedback" in the app data folder. Nothing is sent
// anywhere: the screen says so ("feedback_sendResultTip" in the configuration may reword
// it) and the message stays in the history, from where the user can copy it.
//
// Main thread only.

#include "platform/kit/controls/text_input.h"
#include "ui/bases/LCViewControllerBase.h"

#include <QPointer>

class LCFeedbackController : public LCViewControllerBase
{
    Q_OBJECT
    Q_PROPERTY(QString message READ message WRITE setMessage)

public:
    static LCFeedbackController *create() { return ui::createScreen<LCFeedbackController>(); }
    static const QString kDefaultResultTip;

    QString message() const { return m_message; }
    void setMessage(const QString &message) { m_message = message; }
    QString strHisFeedback() const { return m_strHisFeedback; }
    QString strHisFeedbackPath() const { return m_strHisFeedbackPath; }
    kit::TextView *tvNew() const { return m_tvNew; }
    kit::TextView *tvHistory() const { return m_tvHistory; }

    void onButtonEvent();
    void onClearHisEvent();
    void refreshHisTv();
    void onTapEvent();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    bool m_bChange = false;
    QPointer<kit::TextView> m_tvNew;
    QPointer<kit::TextView> m_tvHistory;
    QString m_message;
    QString m_strHisFeedback;
    QString m_strHisFeedbackPath;
};
