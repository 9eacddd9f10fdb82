import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// A notice as one line led by its symbol: a stop, an error, a missing credential, a move, a
// warning of the agent, a status, a key change or a goal going on.
Item {
    id: line

    property var values: ({})
    property var marks: null
    readonly property string style: values.style || "captionSecondary"
    readonly property color tint: style === "calloutRed" ? Env.colors.red
                                : style === "captionTertiary" ? Env.colors.tertiaryText : Env.colors.secondaryText
    readonly property int fontSize: Look.scaledFont(style === "calloutRed" ? "callout" : "caption", Env.chatTextScale).pixelSize

    implicitHeight: Math.max(symbol.height, text.implicitHeight)

    Symbol {
        id: symbol

        objectName: "noticeSymbol"
        y: Math.max(0, (line.fontSize * 1.3 - height) / 2)
        name: line.values.symbol || ""
        size: line.fontSize + 1
        color: line.tint
    }

    TranscriptText {
        id: text

        objectName: "noticeText"
        x: symbol.width + 6
        width: line.width - x
        text: line.values.text || ""
        selectByMouse: line.values.selectable === true && Env.transcriptSelectable
        font.pixelSize: line.fontSize
        color: line.tint
        marks: line.marks
    }
}
