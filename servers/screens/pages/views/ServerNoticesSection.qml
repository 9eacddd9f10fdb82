import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess
import Vantle.ServerPages

// The "Notices" section of a server's page: agents without a sandbox, agents that stop at
// logout, a daemon that reaches the account service only through this app, an account service
// of the server's that stopped (with its start), and "Set Up…" when set-up can help; nothing
// while none holds.
FormSection {
    id: section

    required property ServerNoticesModel notices
    signal setUp()

    objectName: "noticesSection"
    visible: notices.shown
    header: qsTr("Notices")

    NoticeRow {
        objectName: "sandboxNotice"
        visible: section.notices.sandboxShown
        title: qsTr("Agents here aren't sandboxed")
        detail: section.notices.sandboxDetail
        systemImage: section.notices.sandboxSymbol
        tint: section.notices.sandboxWarns ? Env.colors.orange : Env.colors.secondaryText
    }
    Button {
        objectName: "showSandboxAgain"
        visible: section.notices.sandboxDismissed
        flat: true
        text: qsTr("Show in List Again")
        onClicked: section.notices.showSandboxAgain()
    }
    NoticeRow {
        objectName: "lingerNotice"
        visible: section.notices.lingerShown
        title: section.notices.lingerTitle
        detail: qsTr("Set Up can keep them running after you log out. It needs the sudo password once.")
        systemImage: "moon.zzz"
        tint: Env.colors.orange
    }
    Button {
        objectName: "showLingerAgain"
        visible: section.notices.lingerDismissed
        flat: true
        text: qsTr("Show in List Again")
        onClicked: section.notices.showLingerAgain()
    }
    NoticeRow {
        objectName: "serviceNotice"
        visible: section.notices.serviceShown
        title: section.notices.serviceTitle
        detail: section.notices.serviceDetail
        systemImage: "bell.slash"
        tint: Env.colors.orange
    }
    NoticeRow {
        objectName: "stoppedServiceNotice"
        visible: section.notices.stoppedServiceShown
        title: section.notices.stoppedServiceTitle
        detail: section.notices.stoppedServiceDetail
        systemImage: "exclamationmark.triangle.fill"
        tint: Env.colors.orange
    }
    ProblemLabel {
        objectName: "startServiceProblem"
        visible: section.notices.stoppedServiceShown && text.length > 0
        text: section.notices.startProblem
    }
    SymbolButton {
        objectName: "startService"
        visible: section.notices.stoppedServiceShown
        enabled: !section.notices.startingService
        text: section.notices.startingService ? qsTr("Starting the Account Service…") : qsTr("Start Account Service")
        systemImage: "play.fill"
        onClicked: section.notices.startService()
    }
    SymbolButton {
        objectName: "noticesSetUp"
        visible: section.notices.setUpShown
        text: qsTr("Set Up…")
        systemImage: "wrench.and.screwdriver"
        onClicked: section.setUp()
    }
}
