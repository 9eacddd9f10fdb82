#include "browser/web/views/WebAgentTab.h"

#include "browser/AgentRefusal.h"
#include "browser/web/views/AgentScript.h"
#include "browser/web/views/WebPageBridge.h"
#include "browser/web/views/WebRealInput.h"
#include "browser/web/views/WebTab.h"

#include <QQuickItem>

#include <algorithm>
#include <chrono>

namespace {

// The script's own body runs inside a function of `op` and `args`; what it throws reaches the
// agent as its bare message.
QString callBody()
{
    static const QString body = QStringLiteral("try {\n  return await (async (op, args) => {\n") + AgentScript::text()
                                + QStringLiteral("\n  })(vantleOp, vantleArgs);\n} catch (error) {\n"
                                                 "  throw (error && typeof error.message === 'string') ? error.message : String(error);\n}\n");
    return body;
}

// The waits take as long as they are asked to, and a little more for the page to answer.
std::chrono::milliseconds limitOf(const QString &op, const QJsonObject &args)
{
    using namespace std::chrono_literals;
    if (op == QLatin1String("settled")) {
        const double max = args.value(QStringLiteral("max")).toDouble(5000);
        return std::chrono::milliseconds(qint64(std::clamp(max, 0.0, 30000.0))) + 2s;
    }
    if (op == QLatin1String("settle"))
        return 7s;
    return 10s;
}

} // namespace

WebAgentTab::WebAgentTab(WebTab *tab) : m_tab(tab) {}

std::optional<QUrl> WebAgentTab::itemURL() const
{
    return m_tab ? m_tab->itemURL() : std::nullopt;
}

int WebAgentTab::committed() const
{
    return m_tab ? m_tab->committed() : 0;
}

std::optional<QString> WebAgentTab::problem() const
{
    if (!m_tab || !m_tab->hasProblem())
        return std::nullopt;
    return m_tab->problem();
}

bool WebAgentTab::hasStarted() const
{
    return m_tab && m_tab->started();
}

void WebAgentTab::start()
{
    if (m_tab)
        m_tab->start();
}

bool WebAgentTab::isLoading() const
{
    return m_tab && m_tab->isLoading();
}

std::optional<QUrl> WebAgentTab::waitingToOpen() const
{
    return m_tab ? m_tab->waitingToOpen() : std::nullopt;
}

void WebAgentTab::setWaitingToOpen(const std::optional<QUrl> &url)
{
    if (m_tab)
        m_tab->setWaitingToOpen(url);
}

QStringList WebAgentTab::agentSites() const
{
    if (!m_tab)
        return {};
    QStringList sites(m_tab->agentSites().cbegin(), m_tab->agentSites().cend());
    sites.sort();
    return sites;
}

void WebAgentTab::addAgentSite(const QString &siteDomain)
{
    if (m_tab)
        m_tab->addAgentSite(siteDomain);
}

void WebAgentTab::noteAgentSite(const QString &siteDomain)
{
    if (m_tab)
        m_tab->setAgentSite(siteDomain);
}

void WebAgentTab::agentNavigate(const QUrl &url)
{
    if (m_tab)
        m_tab->agentNavigate(url);
}

QString WebAgentTab::pageTitle() const
{
    return m_tab ? m_tab->pageTitle() : QString();
}

std::optional<QUrl> WebAgentTab::backAddress() const
{
    return m_tab ? m_tab->backAddress() : std::nullopt;
}

QCoro::Task<QJsonValue> WebAgentTab::callScript(QString op, QJsonObject args)
{
    if (!m_tab || !m_tab->bridge())
        throw AgentRefusal(AgentRefusal::Kind::failed, QStringLiteral("The tab is closed."));
    const QJsonObject callArgs{{QStringLiteral("vantleOp"), op}, {QStringLiteral("vantleArgs"), args}};
    const auto limit = limitOf(op, args);
    const WebPageBridge::Result result = co_await m_tab->bridge()->call(m_tab->view(), callBody(), callArgs, limit);
    if (!result.value)
        throw AgentRefusal(AgentRefusal::Kind::failed, result.failure);
    co_return *result.value;
}

std::optional<QPointF> WebAgentTab::viewPoint(QPointF pagePoint) const
{
    if (!m_tab || !m_tab->view() || !m_tab->view()->window())
        return std::nullopt;
    return WebRealInput::viewPoint(pagePoint, m_tab->view());
}
