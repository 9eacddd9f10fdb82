import QtQuick
import QtQuick.Controls
import Vantle.Ui

// In place of a page that didn't load: what went wrong, in one sentence, and Try Again.
Rectangle {
    id: view

    property string problem
    signal tryAgain()

    objectName: "webProblem"
    visible: problem.length > 0
    color: Env.colors.windowBackground

    Column {
        anchors.centerIn: parent
        spacing: 14

        ContentUnavailable {
            anchors.horizontalCenter: parent.horizontalCenter
            title: qsTr("Page Not Opened")
            systemImage: "exclamationmark.triangle"
            description: view.problem
            maximumTextWidth: Math.min(420, view.width - 48)
        }

        Button {
            objectName: "webTryAgain"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Try Again")
            onClicked: view.tryAgain()
        }
    }
}
