/*
 * Presents one note at a time from the session model, with a failed choice ahead of a key note. It
 * keeps no copy of either: each getter reads the model afresh, and the model's two change signals
 * are passed on as one. Once the model is gone the getters return empty strings.
 */
#include "chat/controls/ChoiceNoteModel.h"

#include "chat/session/SessionModel.h"
#include "core/TaskHandle.h"

ChoiceNoteModel::ChoiceNoteModel(SessionModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    if (model) {
        connect(model, &SessionModel::choiceProblemChanged, this, &ChoiceNoteModel::changed);
        connect(model, &SessionModel::keyNoteChanged, this, &ChoiceNoteModel::changed);
    }
}

QString ChoiceNoteModel::kind() const
{
    if (!m_model)
        return QString();
    if (m_model->choiceProblem())
        return QStringLiteral("problem");
    if (m_model->keyNote())
        return QStringLiteral("key");
    return QString();
}

QString ChoiceNoteModel::text() const
{
    if (!m_model)
        return QString();
    if (m_model->choiceProblem())
        return *m_model->choiceProblem();
    if (m_model->keyNote())
        return m_model->keyNote()->text;
    return QString();
}

QString ChoiceNoteModel::symbol() const
{
    const QString shown = kind();
    if (shown == QLatin1String("problem"))
        return QStringLiteral("exclamationmark.triangle.fill");
    if (shown == QLatin1String("key"))
        return QStringLiteral("key.fill");
    return QString();
}

void ChoiceNoteModel::close()
{
    if (!m_model)
        return;
    // Clears only the note on show. If a key note was waiting behind the problem, it appears next.
    if (m_model->choiceProblem())
        m_model->setChoiceProblem(std::nullopt);
    else
        m_model->setKeyNote(std::nullopt);
}

void ChoiceNoteModel::undo()
{
    // The task holds its own guarded pointer instead of using this object, which may be destroyed
    // before the task ends.
    QPointer<SessionModel> model = m_model;
    startTask("undo key change", [model](TaskHandle) -> QCoro::Task<void> {
        if (model)
            co_await model->undoKeyChange();
    });
}
