/*
 * Shows an UpdateBanner, fed by the app's status, to QML and passes its two buttons on. Whether
 * the row is on screen flows the other way, from the view through setShown to the banner. Without
 * a banner the row reads as none and the texts are empty.
 */
#include "app/window/views/UpdateBannerModel.h"

#include "app/model/AppModel.h"
#include "app/window/UpdateBanner.h"
#include "servers/views/EngineApp.h"

#include <QDesktopServices>
#include <QMetaEnum>

UpdateBannerModel::UpdateBannerModel(QObject *parent) : QObject(parent) {}

UpdateBannerModel::~UpdateBannerModel() = default;

void UpdateBannerModel::componentComplete()
{
    AppModel *app = EngineApp::of(this);
    if (!app)
        return;
    m_banner = new UpdateBanner(app->appStatus(), this);
    m_banner->openURL = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    connect(m_banner, &UpdateBanner::changed, this, &UpdateBannerModel::changed);
    // QML can set shown before the banner exists; m_shown kept it, and the banner catches up here.
    m_banner->setShown(m_shown);
    Q_EMIT changed();
}

QString UpdateBannerModel::row() const
{
    const auto row = m_banner ? m_banner->row() : UpdateBanner::Row::none;
    // The enumerator's own name becomes the string, Row::none giving "none", so renaming one
    // changes what QML must compare with.
    return QString::fromLatin1(QMetaEnum::fromType<UpdateBanner::Row>().valueToKey(int(row)));
}

QString UpdateBannerModel::symbol() const
{
    return m_banner ? m_banner->symbol() : QString();
}

QString UpdateBannerModel::text() const
{
    return m_banner ? m_banner->text() : QString();
}

bool UpdateBannerModel::offersUpdate() const
{
    return m_banner && m_banner->offersUpdate();
}

void UpdateBannerModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    // Kept even without a banner, for componentComplete to hand on.
    m_shown = shown;
    if (m_banner)
        m_banner->setShown(shown);
    Q_EMIT shownChanged();
}

void UpdateBannerModel::update()
{
    if (m_banner)
        m_banner->update();
}

void UpdateBannerModel::close()
{
    if (m_banner)
        m_banner->close();
}
