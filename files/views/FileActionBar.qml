import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Files

// A row of file command buttons that fits the width it has: the first ones labelled, the rest as
// symbols, and what does not fit in a "More" menu. Every button is measured once in a hidden row;
// the choice of variant is arithmetic in C++.
Item {
    id: bar

    property FileCommandList commands
    readonly property var list: commands ? commands.commands : []
    property var widths: []
    property real iconWidth: 28
    readonly property var variant: commands ? commands.fit(widths, iconWidth, width) : ({labelled: 0, shown: 0})

    implicitHeight: 28

    Row {
        id: shownRow

        objectName: "actionBarRow"
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Repeater {
            model: bar.list.slice(0, Math.min(bar.list.length, bar.variant.shown))

            FilesButton {
                required property var modelData
                required property int index

                objectName: "action_" + modelData.action
                enabled: !modelData.disabled
                iconOnly: index >= bar.variant.labelled
                text: modelData.title
                symbol: modelData.symbol
                destructive: modelData.destructive
                help: modelData.help
                onClicked: bar.commands.run(modelData.action)
            }
        }

        FilesButton {
            objectName: "moreButton"
            visible: bar.variant.shown < bar.list.length
            iconOnly: true
            text: qsTr("More")
            symbol: "ellipsis"
            onClicked: moreMenu.popup()

            FileCommandMenu {
                id: moreMenu

                commands: bar.list.slice(bar.variant.shown)
                onChosen: action => bar.commands.run(action)
            }
        }
    }

    // The measuring row: every command labelled, and the icon-only "More" button.
    Row {
        visible: false
        spacing: 12

        Repeater {
            id: measures

            model: bar.list

            FilesButton {
                required property var modelData
                required property int index

                text: modelData.title
                symbol: modelData.symbol
                onImplicitWidthChanged: bar.measure()
                Component.onCompleted: bar.measure()
            }
        }
        FilesButton {
            iconOnly: true
            symbol: "ellipsis"
            onImplicitWidthChanged: bar.iconWidth = implicitWidth
            Component.onCompleted: bar.iconWidth = implicitWidth
        }
    }

    function measure() {
        const out = []
        for (let i = 0; i < measures.count; ++i) {
            const button = measures.itemAt(i)
            out.push(button ? button.implicitWidth : null)
        }
        widths = out
    }
}
