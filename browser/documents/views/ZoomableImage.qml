import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Documents

// A picture that first fits the space it has (never drawn larger than its own size), zooms with
// the document's zoom commands, a pinch, Ctrl and the wheel or a double click, and pans when it
// is larger than the view. ZoomableImageModel holds its rules.
Flickable {
    id: flick

    property url source
    property string label
    property alias control: rules.control
    readonly property alias rules: rules
    // The picture could not be drawn (not one the decoder reads, or of no width).
    readonly property bool failed: image.status === Image.Error || (image.status === Image.Ready && image.implicitWidth <= 0)

    clip: true
    contentWidth: Math.max(width, image.width)
    contentHeight: Math.max(height, image.height)
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}
    ScrollBar.horizontal: ScrollBar {}

    ZoomableImageModel {
        id: rules

        imageSize: image.status === Image.Ready ? Qt.size(image.implicitWidth, image.implicitHeight) : Qt.size(0, 0)
        viewSize: Qt.size(flick.width, flick.height)
        scroll: Qt.point(flick.contentX, flick.contentY)
        onScrollTo: (x, y) => {
            flick.contentX = x
            flick.contentY = y
        }
    }

    Image {
        id: image

        objectName: "zoomableImagePicture"
        // In the middle of the view on each axis where it is smaller than the view.
        x: Math.max(0, (flick.width - width) / 2)
        y: Math.max(0, (flick.height - height) / 2)
        width: implicitWidth * rules.magnification
        height: implicitHeight * rules.magnification
        source: flick.source
        cache: false
        asynchronous: true
        smooth: true
        mipmap: true
        Accessible.name: flick.label
    }

    WheelHandler {
        acceptedModifiers: Qt.ControlModifier
        onWheel: event => event.angleDelta.y > 0 ? rules.zoomIn() : rules.zoomOut()
    }
    TapHandler {
        onDoubleTapped: eventPoint => rules.toggleZoom(eventPoint.position.x - flick.contentX,
                                                       eventPoint.position.y - flick.contentY)
    }
    PinchHandler {
        id: pinch

        // The gesture's scale since it began, while it lasts.
        readonly property real pinchScale: active ? activeScale : 1

        target: null
        onPinchScaleChanged: {
            if (active)
                rules.pinch(pinchScale, centroid.position.x - flick.contentX, centroid.position.y - flick.contentY)
        }
        onActiveChanged: {
            if (!active)
                rules.endPinch()
        }
    }
}
