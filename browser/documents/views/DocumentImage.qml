import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Documents

// A picture on a line of its own in a Markdown document: a spinner while it comes, the picture
// (never larger than its own size, at most the column's width), or a captioned placeholder.
Item {
    id: image

    property DocumentViewModel document
    property string source
    property string alt
    readonly property string label: alt.length > 0 ? alt : source.split("/").pop()

    objectName: "documentImage"
    implicitHeight: picture.status === Image.Ready && shownPicture ? picture.height
                    : failed ? placeholder.implicitHeight : 32
    Accessible.name: label

    readonly property bool shownPicture: loader.state === "shown" || loader.state === "web"
    readonly property bool failed: loader.state === "failed" || (shownPicture && picture.status === Image.Error)

    DocumentPicture {
        id: loader

        document: image.document
        source: image.source
    }

    Image {
        id: picture

        objectName: "documentImagePicture"
        visible: image.shownPicture && status === Image.Ready
        source: image.shownPicture ? loader.url : ""
        asynchronous: true
        cache: loader.state === "web"
        fillMode: Image.PreserveAspectFit
        readonly property real ownWidth: loader.state === "shown" ? loader.naturalWidth : implicitWidth
        width: Math.min(ownWidth, image.width)
        height: implicitWidth > 0 ? width * implicitHeight / implicitWidth : 0
    }

    BusyIndicator {
        objectName: "documentImageWaiting"
        width: 24
        height: 24
        running: visible
        visible: !image.failed && !(image.shownPicture && picture.status === Image.Ready)
    }

    Row {
        id: placeholder

        objectName: "documentImagePlaceholder"
        visible: image.failed
        spacing: 6

        Symbol {
            name: "photo"
            size: 14
            color: Env.colors.secondaryText
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            objectName: "documentImageCaption"
            text: image.alt.length > 0 ? image.alt : image.source
            textFormat: Text.PlainText
            color: Env.colors.secondaryText
            font.pixelSize: 12
            width: Math.min(implicitWidth, image.width - 20)
            elide: Text.ElideMiddle
        }
    }
}
