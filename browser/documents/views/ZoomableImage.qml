import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A picture that first fits the space it has (never drawn larger than its own size), zooms with
// the wheel, pinch or the keys, and pans when it is larger than the view.
Flickable {
    id: flick

    property url source
    property string label
    // 0 fits the picture in the view; otherwise the factor over its own size.
    property real zoom: 0
    readonly property real fitScale: image.implicitWidth > 0 && image.implicitHeight > 0
                                     ? Math.min(1, width / image.implicitWidth, height / image.implicitHeight) : 1
    readonly property real shownScale: zoom > 0 ? zoom : fitScale

    function zoomIn() { zoom = Math.min(8, shownScale * 1.25) }
    function zoomOut() { zoom = Math.max(0.1, shownScale / 1.25) }
    function actualSize() { zoom = 1 }
    function fit() { zoom = 0 }

    clip: true
    contentWidth: Math.max(width, image.implicitWidth * shownScale)
    contentHeight: Math.max(height, image.implicitHeight * shownScale)
    boundsBehavior: Flickable.StopAtBounds
    focus: true
    ScrollBar.vertical: ScrollBar {}
    ScrollBar.horizontal: ScrollBar {}

    Image {
        id: image

        objectName: "zoomableImagePicture"
        anchors.centerIn: parent
        width: implicitWidth * flick.shownScale
        height: implicitHeight * flick.shownScale
        source: flick.source
        cache: false
        asynchronous: true
        smooth: true
        mipmap: true
        fillMode: Image.PreserveAspectFit
        Accessible.name: flick.label
    }

    WheelHandler {
        acceptedModifiers: Qt.ControlModifier
        onWheel: function(event) { event.angleDelta.y > 0 ? flick.zoomIn() : flick.zoomOut() }
    }
    PinchHandler {
        target: null
        onScaleChanged: function(delta) { flick.zoom = Math.max(0.1, Math.min(8, flick.shownScale * delta)) }
    }
    Keys.onPressed: function(event) {
        if (!(event.modifiers & Qt.ControlModifier))
            return
        if (event.key === Qt.Key_Plus || event.key === Qt.Key_Equal)
            flick.zoomIn()
        else if (event.key === Qt.Key_Minus)
            flick.zoomOut()
        else if (event.key === Qt.Key_0)
            flick.actualSize()
        else if (event.key === Qt.Key_9)
            flick.fit()
        else
            return
        event.accepted = true
    }
}
