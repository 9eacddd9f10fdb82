import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// The agent's thinking: a folded "Thinking" disclosure whose body is the end of the thought, with
// a button above it that opens the whole thought when its beginning was cut.
WideDisclosure {
    id: view

    property var values: ({})
    property var marks: null
    // The thought's id: a view handed another thought (the list reuses its rows) starts closed.
    property string itemId

    onItemIdChanged: expanded = false

    objectName: "thought"
    title: qsTr("Thinking")
    color: Env.colors.secondaryText
    font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize

    ShowAllButton {
        objectName: "thoughtShowAll"
        visible: (view.values.hiddenLines || 0) > 0
        lines: view.values.totalLines || 0
        title: qsTr("Thinking")
        capsule: false
        full: function() { return view.values.text || "" }
    }

    TranscriptText {
        objectName: "thoughtText"
        width: view.width
        text: view.values.shown || ""
        marks: view.marks
        font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
        color: Env.colors.secondaryText
    }
}
