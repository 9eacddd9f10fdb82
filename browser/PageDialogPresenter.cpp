#include "browser/PageDialogPresenter.h"

PageDialogPresenter::PageDialogPresenter(QObject *parent) : QObject(parent) {}

PageDialogPresenter::~PageDialogPresenter()
{
    // Pages still waiting are answered as if cancelled; their tasks resume now and must not come
    // back here.
    std::deque<Request> left = std::exchange(m_queue, {});
    for (const Request &request : left)
        request.answer.fulfil(std::nullopt);
}

QCoro::Task<std::optional<QString>> PageDialogPresenter::present(PageDialog dialog, QObject *window)
{
    Promise<std::optional<QString>> answer;
    m_queue.push_back(Request{std::move(dialog), window, answer});
    if (m_queue.size() == 1)
        showFront();
    co_return co_await std::move(answer);
}

void PageDialogPresenter::setFieldText(const QString &text)
{
    if (m_fieldText == text)
        return;
    m_fieldText = text;
    Q_EMIT fieldTextChanged();
}

void PageDialogPresenter::showFront()
{
    setFieldText(m_queue.empty() ? QString() : m_queue.front().dialog.defaultText);
    Q_EMIT shownChanged();
}

void PageDialogPresenter::press(int button)
{
    if (m_queue.empty())
        return;
    Request answered = std::move(m_queue.front());
    m_queue.pop_front();
    const std::optional<QString> result = answered.dialog.answer(button == 0, m_fieldText);
    // The next request shows before the page's task goes on, which may ask again.
    showFront();
    answered.answer.fulfil(result);
}
