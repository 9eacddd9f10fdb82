import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The line that tells that the chat's connections changed.
SymbolLabel {
    property var values: ({})

    objectName: "connectionsLine"
    title: values.text || ""
    systemImage: "link"
    color: Env.colors.secondaryText
    font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
}
