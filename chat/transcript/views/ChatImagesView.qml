import QtQuick
import Vantle.Ui
import Vantle.Transcript

// The pictures of a message or a tool call, side by side, wrapping to the width.
Flow {
    id: images

    // ChatPictures.
    property var pictures: []
    // Which edge the pictures lean to.
    property bool trailing: false

    spacing: 6
    layoutDirection: trailing ? Qt.RightToLeft : Qt.LeftToRight

    Repeater {
        model: images.pictures

        delegate: PictureItem {
            required property var modelData
            required property int index

            objectName: "picture" + index
            picture: modelData
            maxSize: Qt.size(240, 180)
            width: implicitWidth
            height: implicitHeight
            placeholderColor: Env.colors.tertiaryFill
        }
    }
}
