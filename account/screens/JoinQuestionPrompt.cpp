/*
 * Mirrors the sync service's pending join question and passes the answer back; whether one is
 * pending is read live.
 */
#include "account/screens/JoinQuestionPrompt.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"

JoinQuestionPrompt::~JoinQuestionPrompt()
{
    answer(false);
}

void JoinQuestionPrompt::setApp(AppModel *app)
{
    if (app == m_app)
        return;
    // Must run before m_app changes, or the old service would keep driving this prompt.
    if (m_app)
        disconnect(&m_app->sync(), nullptr, this, nullptr);
    m_app = app;
    if (m_app)
        connect(&m_app->sync(), &SyncService::joinQuestionChanged, this, &JoinQuestionPrompt::follow);
    // Picks up a question that was already waiting before the connection.
    follow();
}

bool JoinQuestionPrompt::asking() const
{
    return m_app && m_app->sync().joinQuestion().has_value();
}

void JoinQuestionPrompt::follow()
{
    // Replaced only by a new question, so the text outlives its answer.
    if (m_app && m_app->sync().joinQuestion())
        m_text = m_app->sync().joinQuestion()->text;
    Q_EMIT changed();
}

void JoinQuestionPrompt::answer(bool add)
{
    // A second answer finds no question waiting and changes nothing.
    if (m_app && m_app->sync().joinQuestion())
        m_app->sync().answerJoinQuestion(add);
}

AppModel *JoinQuestionPrompt::app() const
{
    return m_app;
}
