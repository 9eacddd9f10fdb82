/*
 * Passes searches on to the current tab and turns the counts that come back into the bar's state.
 * A change of document, tab or query first drops the old counts through forget(), so statusText()
 * stays empty until noteResult() brings a new answer. The query itself outlives both closing the
 * bar and changing tabs, and show() searches for it again when the bar opens.
 */
#include "browser/web/views/WebPageFind.h"

#include "browser/web/views/WebTab.h"

#include <algorithm>

WebPageFind::WebPageFind(QObject *parent) : QObject(parent) {}

void WebPageFind::setTab(WebTab *tab)
{
    if (tab == m_tab)
        return;
    // Both connections go first, so the old tab can no longer report counts or restart a search
    // here.
    disconnect(m_results);
    disconnect(m_commits);
    m_tab = tab;
    if (m_tab) {
        m_results = connect(m_tab, &WebTab::textFound, this, &WebPageFind::noteResult);
        // A new document: what was found belongs to the old one; look again in the new one.
        m_commits = connect(m_tab, &WebTab::loadEnded, this, [this] {
            forget();
            if (m_open && !m_query.isEmpty())
                search(m_query, false);
        });
    }
    forget();
    Q_EMIT tabChanged();
}

QString WebPageFind::statusText() const
{
    if (m_query.isEmpty() || !m_answered)
        return {};
    if (m_matches == 0)
        return tr("Not found");
    return tr("%1 of %2").arg(m_active).arg(m_matches);
}

void WebPageFind::forget()
{
    m_matches = 0;
    m_active = 0;
    m_answered = false;
    Q_EMIT resultChanged();
}

void WebPageFind::show()
{
    if (!m_open) {
        m_open = true;
        Q_EMIT openChanged();
        if (!m_query.isEmpty())
            search(m_query, false);
    }
    // Counts up even when the bar is already open, so that a repeated show() still reaches the
    // field as a change.
    ++m_focusRequest;
    Q_EMIT focusRequestChanged();
}

void WebPageFind::close()
{
    if (!m_open)
        return;
    m_open = false;
    Q_EMIT openChanged();
    forget();
    // The bar already counts as closed here, so noteResult() drops whatever count this empty
    // search brings back.
    search(QString(), false);
}

void WebPageFind::setQuery(const QString &text)
{
    if (text == m_query)
        return;
    m_query = text;
    forget();
    search(m_query, false);
}

void WebPageFind::next()
{
    if (!m_query.isEmpty())
        search(m_query, false);
}

void WebPageFind::previous()
{
    if (!m_query.isEmpty())
        search(m_query, true);
}

void WebPageFind::noteResult(int matches, int active)
{
    if (m_query.isEmpty() || !m_open)
        return;
    m_matches = std::max(0, matches);
    // With matches, the current one is held between 1 and their number: 0 of 7 becomes 1, and 9 of
    // 7 becomes 7.
    m_active = m_matches == 0 ? 0 : std::clamp(active, 1, m_matches);
    m_answered = true;
    Q_EMIT resultChanged();
}

void WebPageFind::search(const QString &text, bool backward)
{
    if (m_tab)
        m_tab->findText(text, backward);
}
