import QtQuick
import QtQuick.Controls
import Vantle.Ui

// Scales a chat's text by the stored chat text size: the font and the chat text and Markdown
// scales inside it. At the standard size it sets nothing, so the content keeps what it inherits.
Control {
    id: sizing

    padding: 0
    font: DisplaySizes.chatTextSized ? Qt.font({ pixelSize: DisplaySizes.chatFontSize }) : undefined
    Env.chatTextScale: DisplaySizes.chatTextSized ? DisplaySizes.chatTextFactor : undefined
    Env.markdownZoom: DisplaySizes.chatTextSized ? DisplaySizes.chatTextFactor : undefined
}
