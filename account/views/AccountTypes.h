/*
 * Registers the account page and its forms as QML types and gives QML the app model through one
 * singleton. The small structs carry only registration macros, so the model classes need none of
 * their own. A new form needs its own struct here, and its header included above, before QML can
 * create it by name.
 */
#pragma once

// The account page's and its sheets' models, registered in Vantle.Account, and the app model
// of the engine they were made by.

#include "account/screens/AccountPage.h"
#include "account/screens/AddDeviceForm.h"
#include "account/screens/CreateAccountForm.h"
#include "account/screens/JoinQuestionPrompt.h"
#include "account/screens/PairThisDevice.h"
#include "account/screens/PasswordSheets.h"
#include "account/screens/RecoverAccountForm.h"
#include "account/screens/RecoveryCodeForm.h"
#include "account/screens/SignInForm.h"
#include "app/model/AppModel.h"

#include <QObject>
#include <QtQml/qqml.h>

// Forward declarations are enough, as create() only names these types through pointers.
class QJSEngine;
class QQmlEngine;

// QML_FOREIGN points the registration at another class, and the named element is what QML code
// writes. The struct itself holds no data, and the same pattern repeats below.
struct AccountPageForeign {
    Q_GADGET
    QML_FOREIGN(AccountPage)
    QML_NAMED_ELEMENT(AccountPage)
};
struct CreateAccountFormForeign {
    Q_GADGET
    QML_FOREIGN(CreateAccountForm)
    QML_NAMED_ELEMENT(CreateAccountForm)
};
struct SignInFormForeign {
    Q_GADGET
    QML_FOREIGN(SignInForm)
    QML_NAMED_ELEMENT(SignInForm)
};
struct RecoverAccountFormForeign {
    Q_GADGET
    QML_FOREIGN(RecoverAccountForm)
    QML_NAMED_ELEMENT(RecoverAccountForm)
};
struct RecoveryCodeFormForeign {
    Q_GADGET
    QML_FOREIGN(RecoveryCodeForm)
    QML_NAMED_ELEMENT(RecoveryCodeForm)
};
struct ChangePasswordFormForeign {
    Q_GADGET
    QML_FOREIGN(ChangePasswordForm)
    QML_NAMED_ELEMENT(ChangePasswordForm)
};
struct RemoveDeviceFormForeign {
    Q_GADGET
    QML_FOREIGN(RemoveDeviceForm)
    QML_NAMED_ELEMENT(RemoveDeviceForm)
};
struct DeleteAccountFormForeign {
    Q_GADGET
    QML_FOREIGN(DeleteAccountForm)
    QML_NAMED_ELEMENT(DeleteAccountForm)
};
struct AddDeviceFormForeign {
    Q_GADGET
    QML_FOREIGN(AddDeviceForm)
    QML_NAMED_ELEMENT(AddDeviceForm)
};
struct PairThisDeviceForeign {
    Q_GADGET
    QML_FOREIGN(PairThisDevice)
    QML_NAMED_ELEMENT(PairThisDevice)
};
struct JoinQuestionPromptForeign {
    Q_GADGET
    QML_FOREIGN(JoinQuestionPrompt)
    QML_NAMED_ELEMENT(JoinQuestionPrompt)
};
// The base is registered so that QML knows the type its sheets share, but creating one from QML is
// refused with this message.
struct AccountFormForeign {
    Q_GADGET
    QML_FOREIGN(AccountForm)
    QML_NAMED_ELEMENT(AccountForm)
    QML_UNCREATABLE("The base of the account sheets")
};

// The app model of the engine the account views were made by.
class AccountEngine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(AppModel *app READ app CONSTANT)

public:
    explicit AccountEngine(AppModel *app, QObject *parent = nullptr) : QObject(parent), m_app(app) {}
    // The QML engine calls this factory for a singleton that has one, instead of using a default
    // constructor.
    static AccountEngine *create(QQmlEngine *engine, QJSEngine *);
    AppModel *app() const { return m_app; }

private:
    // Not owned, and set only in the constructor, which is what lets the app property be CONSTANT.
    // The model must outlive this object, because a plain pointer isn't cleared when its target is
    // destroyed.
    AppModel *m_app;
};
