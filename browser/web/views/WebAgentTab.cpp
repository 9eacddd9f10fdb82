/*
 * Lets the browser agent work a live web tab: plain questions and orders go on to the tab, the
 * agent's script runs through the page bridge, and mouse and key input goes to the view. The tab
 * is held weakly, so when it has gone the methods answer with nothing, do nothing or throw.
 * viewPoint() turns a point of the page into one of the view, which is what realClick() and
 * realPress() take. Pictures are grabbed from the view and need it to be in a window.
 */
#include "browser/web/views/WebAgentTab.h"

#include "browser/AgentRefusal.h"
#include "browser/web/views/AgentScript.h"
#include "browser/web/views/FullPageShot.h"
#include "browser/web/views/WebPageBridge.h"
#include "browser/web/views/WebRealInput.h"
#include "browser/web/views/WebTab.h"

#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <chrono>

namespace {

// The script's own body runs inside a function of `op` and `args`; what it throws, at once or
// through its promise, reaches the agent as its bare message. The text goes with every call and
// runs afresh each time (its constants and caches are made anew), as the body of a function the
// document's app world keeps: the engine then keeps what it compiled and optimised of it from
// call to call instead of starting cold each time, which cost a quarter of a long page's read.
QString callBody()
{
    // Put together once and kept, since it goes with every call. The page-side function is set
    // when the document does not have it yet, so a newly loaded document gets it with its first
    // call.
    static const QString body =
        QStringLiteral(
            "const vantleMessage = error => (error && typeof error.message === 'string') ? error.message : String(error);\n"
            "if (typeof globalThis.vantleAgentScript !== 'function') globalThis.vantleAgentScript = function (op, args) {\n")
        + AgentScript::text()
        + QStringLiteral(
            "\n};\n"
            "let vantleResult;\n"
            "try {\n  vantleResult = globalThis.vantleAgentScript(vantleOp, vantleArgs);\n} catch (error) {\n  throw vantleMessage(error);\n}\n"
            "return vantleResult && typeof vantleResult.then === 'function'\n"
            "  ? vantleResult.then(undefined, error => { throw vantleMessage(error); }) : vantleResult;\n");
    return body;
}

// The waits take as long as they are asked to, and a little more for the page to answer.
std::chrono::milliseconds limitOf(const QString &op, const QJsonObject &args)
{
    using namespace std::chrono_literals;
    // Without `max` the limit is 5 + 2 = 7 s; a `max` of 8000 gives 10 s, and 60000 is held to
    // 30000 and gives 32 s.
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
    // With no tab the count is 0.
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
    // Sorted, so the same sites come back in the same order from call to call.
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
    // A closed tab is refused with the same kind of error as a failing script, so the caller has
    // one case to handle.
    if (!m_tab || !m_tab->bridge())
        throw AgentRefusal(AgentRefusal::Kind::failed, QStringLiteral("The tab is closed."));
    // These two names are the variables that callBody() reads, so they must change together with
    // its text.
    const QJsonObject callArgs{{QStringLiteral("vantleOp"), op}, {QStringLiteral("vantleArgs"), args}};
    const auto limit = limitOf(op, args);
    const WebPageBridge::Result result = co_await m_tab->bridge()->call(m_tab->view(), callBody(), callArgs, limit,
                                                                        WebScripts::Body::returns);
    // No value means that the call failed, and `failure` then holds the sentence to pass on. A
    // script that ran and gave null still has a value.
    if (!result.value)
        throw AgentRefusal(AgentRefusal::Kind::failed, result.failure);
    co_return *result.value;
}

std::optional<QPointF> WebAgentTab::viewPoint(QPointF pagePoint) const
{
    // A point can be placed just while the view is in a window.
    if (!m_tab || !m_tab->view() || !m_tab->view()->window())
        return std::nullopt;
    return WebRealInput::viewPoint(pagePoint, m_tab->view());
}

void WebAgentTab::goBack()
{
    if (m_tab)
        m_tab->goBack();
}

bool WebAgentTab::isShown() const
{
    // An item's isVisible() also takes its parents into account, so a view inside a hidden pane
    // counts as not shown.
    const QQuickItem *view = m_tab ? m_tab->view() : nullptr;
    return view && view->window() && view->window()->isVisible() && view->isVisible();
}

QCoro::Task<void> WebAgentTab::realClick(QPointF viewPoint)
{
    if (m_tab)
        co_await WebRealInput::click(viewPoint, m_tab->view());
}

QCoro::Task<void> WebAgentTab::realPress(QPointF viewPoint)
{
    if (!m_tab)
        co_return;
    // Held weakly, because the view may go while the first send is awaited.
    QPointer<QQuickItem> view(m_tab->view());
    QList<QEvent::Type> move, press;
    move << QEvent::MouseMove;
    press << QEvent::MouseButtonPress << QEvent::MouseButtonRelease;
    // The move goes out first and is awaited, so the page has the pointer over the spot, with its
    // hover effects begun, before the button goes down.
    co_await WebRealInput::send(move, viewPoint, view);
    co_await WebRealInput::send(press, viewPoint, view);
}

std::function<void()> WebAgentTab::keepKeyboard()
{
    // Call this before sending input: it notes which item has the keyboard now, and the function
    // it returns gives the keyboard back afterwards.
    QPointer<QQuickItem> view(m_tab ? m_tab->view() : nullptr);
    QPointer<QQuickItem> keys = view && view->window() ? view->window()->activeFocusItem() : nullptr;
    return [view, keys] {
        // Nothing is given back if no item had the keyboard, if either item has gone, or if the
        // keyboard was in the view or one of its children, where the agent's input belongs as
        // well.
        if (view && keys && keys != view && !view->isAncestorOf(keys))
            keys->forceActiveFocus(Qt::OtherFocusReason);
    };
}

void WebAgentTab::selectAll()
{
    if (m_tab)
        WebRealInput::pressKey(QStringLiteral("a"), Qt::Key_A, m_tab->view(), Qt::ControlModifier);
}

void WebAgentTab::insertText(const QString &text)
{
    if (m_tab)
        WebRealInput::insertText(text, m_tab->view());
}

void WebAgentTab::pressKey(const QString &text, int key)
{
    if (m_tab)
        WebRealInput::pressKey(text, key, m_tab->view());
}

double WebAgentTab::zoom() const
{
    // A missing view and a property that reads as 0 both give 1, so a caller can divide by the
    // result.
    const double zoom = m_tab && m_tab->view() ? m_tab->view()->property("zoomFactor").toDouble() : 1.0;
    return zoom > 0 ? zoom : 1.0;
}

QCoro::Task<QByteArray> WebAgentTab::picture(QSizeF region, std::optional<int> width)
{
    // The grab is awaited below and the view may go meanwhile, so it is held weakly and tested
    // again afterwards.
    QPointer<QQuickItem> view(m_tab ? m_tab->view() : nullptr);
    if (!view || !view->window())
        throw FullPageShot::NoImage();
    const auto grab = view->grabToImage();
    if (!grab)
        throw FullPageShot::NoImage();
    // The grab is made asynchronously; its image is there once `ready` has been emitted.
    co_await qCoro(grab.data(), &QQuickItemGrabResult::ready);
    QImage image = grab->image();
    // The width is tested as well, because the scale below divides by it.
    if (image.isNull() || !view || view->width() <= 0)
        throw FullPageShot::NoImage();
    // The grab is in device pixels; the region is in the view's own.
    const double scale = image.width() / view->width();
    // Cut from the view's top left corner and clipped to the image. At a scale of 2, a region of
    // 400 by 300 becomes 800 by 600 pixels; one reaching past the edge is trimmed, and an empty
    // one is refused.
    const QRect cut = QRect(0, 0, qRound(region.width() * scale), qRound(region.height() * scale)) & image.rect();
    if (cut.isEmpty())
        throw FullPageShot::NoImage();
    image = image.copy(cut);
    // `width` is in pixels of the finished picture: a cut 800 wide with a `width` of 400 is scaled
    // by 0.5. Without one, or with 0 or less, the cut keeps its size.
    if (width && *width > 0)
        image = FullPageShot::scaled(image, double(*width) / image.width());
    co_return FullPageShot::encodePNG(image);
}

QCoro::Task<std::pair<QByteArray, bool>> WebAgentTab::wholePage()
{
    if (!m_tab)
        throw FullPageShot::NoImage();
    // The view is resized while this is awaited, so points worked out before or during it may not
    // fit what is shown.
    const FullPageShot::Shot shot = co_await FullPageShot::capture(*m_tab);
    // The flag is true when the picture does not reach the page's end.
    co_return std::make_pair(shot.png, shot.truncated);
}
