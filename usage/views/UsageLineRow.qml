import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// One line of a grouping: its title and detail, then its amount, what a plan or a custom provider
// covered and its tokens; with `opens`, a chevron. `line` is {title, detail, amount, details}.
RowLayout {
    id: root

    property var line: ({})
    property bool opens: false

    spacing: 10

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        spacing: 2

        Label {
            Layout.fillWidth: true
            text: root.line.title || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Env.colors.text
        }

        Label {
            Layout.fillWidth: true
            visible: text.length > 0
            text: root.line.detail || ""
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font.pixelSize: 11
            color: Env.colors.secondaryText
        }
    }

    ColumnLayout {
        Layout.leftMargin: 8
        Layout.alignment: Qt.AlignTop
        spacing: 2

        Label {
            objectName: "amount"
            Layout.alignment: Qt.AlignRight
            text: root.line.amount || ""
            textFormat: Text.PlainText
            color: Env.colors.text
        }

        Repeater {
            model: root.line.details || []

            delegate: Label {
                required property string modelData

                Layout.alignment: Qt.AlignRight
                text: modelData
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Env.colors.secondaryText
            }
        }
    }

    Symbol {
        visible: root.opens
        name: "chevron.right"
        size: 11
        color: Env.colors.tertiaryText
        Layout.preferredWidth: 11
        Layout.preferredHeight: 11
        Layout.alignment: Qt.AlignVCenter
    }
}
