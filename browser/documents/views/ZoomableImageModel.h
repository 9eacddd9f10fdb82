#pragma once

// The rules of the zoomable picture view: its magnification (ImageZoom) as the view's size, the
// picture's size and the person's zooming change it, and where the view scrolls so that the
// middle of what shows (or the clicked or pinched point) stays put. It makes itself the target of
// its document's zoom control.

#include "browser/documents/ImageZoom.h"
#include "browser/documents/views/ZoomControl.h"

#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ZoomableImageModel : public ZoomTarget {
    Q_OBJECT
    QML_ELEMENT

    // The picture's own size and the view's, in points.
    Q_PROPERTY(QSizeF imageSize READ imageSize WRITE setImageSize NOTIFY changed)
    Q_PROPERTY(QSizeF viewSize READ viewSize WRITE setViewSize NOTIFY changed)
    // The view's scroll position, as the view has it.
    Q_PROPERTY(QPointF scroll READ scroll WRITE setScroll NOTIFY scrollChanged)
    Q_PROPERTY(double magnification READ magnification NOTIFY changed)
    Q_PROPERTY(double minimum READ minimum NOTIFY changed)
    Q_PROPERTY(double maximum READ maximum NOTIFY changed)
    Q_PROPERTY(bool atFit READ atFit NOTIFY changed)

public:
    explicit ZoomableImageModel(QObject *parent = nullptr);

    QSizeF imageSize() const { return m_zoom.imageSize(); }
    void setImageSize(QSizeF size);
    QSizeF viewSize() const { return m_zoom.viewSize(); }
    void setViewSize(QSizeF size);
    QPointF scroll() const { return m_scroll; }
    void setScroll(QPointF scroll);
    double magnification() const { return m_zoom.magnification(); }
    double minimum() const { return m_zoom.minimum(); }
    double maximum() const { return m_zoom.maximum(); }
    bool atFit() const { return m_zoom.atFit(); }

    void zoomIn() override;
    void zoomOut() override;
    void actualSize() override;
    void fit() override;

    // A double click at the point of the view.
    Q_INVOKABLE void toggleZoom(double x, double y);
    // A pinch: the magnification it started from times the gesture's scale, about the point.
    Q_INVOKABLE void pinch(double scale, double x, double y);
    Q_INVOKABLE void endPinch();

Q_SIGNALS:
    void changed();
    void scrollChanged();
    // The view scrolls here after the magnification changed.
    void scrollTo(double x, double y);

private:
    // Runs a change of the zoom and scrolls so that the view's point stays over the same spot.
    template <typename Change>
    void change(QPointF anchor, Change &&apply);
    QPointF middle() const;

    ImageZoom m_zoom;
    QPointF m_scroll;
    std::optional<double> m_pinchStart;
};
