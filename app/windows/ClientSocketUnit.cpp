/*
 * Shows the address, port and buttons of the Ethernet connection and keeps them in step with a
 * presenter that holds the state. Typing, button presses, focus moves and closing are passed to
 * the presenter; its observer runs refresh(), which copies the view back to the controls,
 * including whether the window shows and which field has the focus. Since refresh() can move the
 * focus itself, in_field_exit_ and the comparison with the view's focus keep such moves from being
 * reported back as the operator's.
 */
#include "app/windows/ClientSocketUnit.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>

#include "app/windows/centre_on_screen.h"

namespace quillon::app {

namespace {

using presenters::EthernetField;

constexpr int kClientWidth = 300;
constexpr int kClientHeight = 120;
constexpr int kFieldTop = 30;

QString from(const std::string& text) {
    return QString::fromStdString(text);
}

const presenters::EditFieldState& field_state(const presenters::EthernetView& view,
                                              EthernetField which) {
    // The port has a member of its own; an address field is looked up by its enumerator's integer
    // value, so `which` must be a real field and not none.
    return which == EthernetField::PortNumberTxEdit ? view.PortNumberTxEdit
                                                    : view.ip_edit(static_cast<int>(which));
}

// Leaves out none, so loops over this list can use the result of field() without a null check.
constexpr std::array<EthernetField, 5> kFields{EthernetField::IPEdit1, EthernetField::IPEdit2,
                                               EthernetField::IPEdit3, EthernetField::IPEdit4,
                                               EthernetField::PortNumberTxEdit};

// A field is left when the focus moves to another control of this window; the window losing
// the focus to another one (a message box among them) leaves nothing.
bool leaves_for_another_field(Qt::FocusReason reason) {
    // The popup reason also comes when a field's own context menu opens, and the operator is then
    // still in that field.
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace

TClientSocketForm::TClientSocketForm(link::EthernetConnection& connection, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      presenter_(connection) {
    setObjectName(QStringLiteral("ClientSocketForm"));
    setFixedSize(kClientWidth, kClientHeight);
    const presenters::EthernetView& view = presenter_.view();

    auto* label6 = new QLabel(from(view.Label6), this);
    label6->setObjectName(QStringLiteral("Label6"));
    label6->setGeometry(10, 8, 180, 18);
    auto* label7 = new QLabel(from(view.Label7), this);
    label7->setObjectName(QStringLiteral("Label7"));
    label7->setGeometry(212, 8, 80, 18);

    const std::array<EthernetField, 4> ip_fields{EthernetField::IPEdit1, EthernetField::IPEdit2,
                                                 EthernetField::IPEdit3, EthernetField::IPEdit4};
    const std::array<const char*, 4> ip_names{"IPEdit1", "IPEdit2", "IPEdit3", "IPEdit4"};
    for (std::size_t i = 0; i < ip_fields.size(); ++i) {
        // The left edges are 10, 58, 106 and 154; at 40 wide the last field ends at 194, short of
        // the port field at 212.
        ip_edits_[i] = add_field(ip_names[i], ip_fields[i],
                                 static_cast<int>(presenters::EthernetView::kAddressFieldMax),
                                 10 + static_cast<int>(i) * 48, 40);
    }
    PortNumberTxEdit_ =
        add_field("PortNumberTxEdit", EthernetField::PortNumberTxEdit,
                  static_cast<int>(presenters::EthernetView::kPortFieldMax), 212, 70);

    ConnectButton_ = new QPushButton(this);
    ConnectButton_->setObjectName(QStringLiteral("ConnectButton"));
    ConnectButton_->setGeometry(10, 62, 100, 25);
    connect(ConnectButton_, &QPushButton::clicked, this, [this] { press_connect(); });
    DisconnectButton_ = new QPushButton(this);
    DisconnectButton_->setObjectName(QStringLiteral("DisconnectButton"));
    DisconnectButton_->setGeometry(120, 62, 100, 25);
    connect(DisconnectButton_, &QPushButton::clicked, this,
            [this] { presenter_.press_disconnect(); });

    EnetStatusBar_ = new QStatusBar(this);
    EnetStatusBar_->setObjectName(QStringLiteral("EnetStatusBar"));
    EnetStatusBar_->setSizeGripEnabled(false);
    EnetStatusBar_->setGeometry(0, kClientHeight - 22, kClientWidth, 22);

    // Set only after the controls exist, because refresh() uses every one of them without a check.
    // The direct call that follows fills them for the first time.
    presenter_.set_observer([this] { refresh(); });
    refresh();
}

TClientSocketForm::~TClientSocketForm() {
    // The observer captures this form, so it is dropped before the members are torn down.
    presenter_.set_observer(nullptr);
}

QLineEdit* TClientSocketForm::add_field(const char* name, EthernetField which, int max_length,
                                        int x, int width) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(max_length);
    edit->setGeometry(x, kFieldTop, width, 22);
    // Lets the form see each field's focus events in eventFilter() without a line edit subclass.
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, [this, edit, which](const QString& text) {
        // The field's length limit keeps typing within what the presenter accepts.
        if (!presenter_.type_text(which, text.toStdString())) {
            // A refused edit is undone by showing the presenter's text again. setText() does not
            // emit textEdited, so neither this nor refresh() comes back here as typing.
            edit->setText(from(field_state(presenter_.view(), which).Text));
        }
    });
    return edit;
}

// Answers null for none, which refresh() relies on when the view names no field to focus.
QLineEdit* TClientSocketForm::field(EthernetField which) const {
    switch (which) {
        case EthernetField::IPEdit1:
            return ip_edits_[0];
        case EthernetField::IPEdit2:
            return ip_edits_[1];
        case EthernetField::IPEdit3:
            return ip_edits_[2];
        case EthernetField::IPEdit4:
            return ip_edits_[3];
        case EthernetField::PortNumberTxEdit:
            return PortNumberTxEdit_;
        case EthernetField::none:
            break;
    }
    return nullptr;
}

bool TClientSocketForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut || event->type() == QEvent::FocusIn) {
        for (const EthernetField which : kFields) {
            if (field(which) != watched) {
                continue;
            }
            if (event->type() == QEvent::FocusIn) {
                // Focus that refresh() gave to the field the view names is already known to the
                // presenter, and focus moved while a field is being left is not the operator's
                // choice; neither is reported.
                if (!in_field_exit_ && presenter_.view().focus != which) {
                    presenter_.focus_field(which);
                }
            } else if (leaves_for_another_field(static_cast<QFocusEvent*>(event)->reason())) {
                field_exit(which);
            }
        }
    }
    // The event is only watched: the field still gets it and does its own focus handling.
    return QWidget::eventFilter(watched, event);
}

void TClientSocketForm::field_exit(EthernetField which) {
    // Hiding the window also takes the focus from a field, which is no exit by the operator. The
    // flag stops a second exit from starting when leave_field() itself causes focus changes.
    if (in_field_exit_ || !isVisible()) {
        return;
    }
    in_field_exit_ = true;
    presenter_.leave_field(which);
    in_field_exit_ = false;
    // While the flag was set, refresh() held back from moving the focus; this call, made after it
    // is cleared, puts the focus where the presenter now wants it.
    refresh();
}

void TClientSocketForm::closeEvent(QCloseEvent* event) {
    if (presenter_.request_close()) {
        event->accept();
    } else {
        event->ignore();
    }
}

// The controls are disabled while the attempt runs, which takes the keyboard focus from them.
// After a failed attempt the focus goes back where the operator was, unless the attempt
// pointed it at a field of its own (the port field after a refused port).
void TClientSocketForm::press_connect() {
    // Read before the attempt, since disabling the controls loses it. QPointer turns null if the
    // widget is destroyed meanwhile.
    const QPointer<QWidget> was_focused = focusWidget();
    const EthernetField named_before = presenter_.view().focus;
    presenter_.press_connect();
    const EthernetField named_after = presenter_.view().focus;
    // With IPEdit1 named before and PortNumberTxEdit after, the attempt chose the field and the
    // focus is left alone. With the same field named both times, the focus returns to the control
    // that had it, which may be a button.
    const bool attempt_named_a_field =
        named_after != EthernetField::none && named_after != named_before;
    if (isVisible() && was_focused != nullptr && was_focused->isEnabled() &&
        !attempt_named_a_field) {
        was_focused->setFocus();
    }
}

void TClientSocketForm::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter acts as the connect button only while that button could be clicked; click() then takes
    // the same path as the mouse, through press_connect().
    if (enter && ConnectButton_->isVisible() && ConnectButton_->isEnabled()) {
        ConnectButton_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TClientSocketForm::refresh() {
    const presenters::EthernetView& view = presenter_.view();
    setWindowTitle(from(view.Caption));
    for (const EthernetField which : kFields) {
        const presenters::EditFieldState& state = field_state(view, which);
        QLineEdit* edit = field(which);
        // setText() moves the text cursor to the end, so an unchanged field is left alone;
        // otherwise an edit in the middle of a field would lose its place at each refresh.
        if (edit->text() != from(state.Text)) {
            edit->setText(from(state.Text));
        }
        edit->setEnabled(state.enabled);
    }
    ConnectButton_->setText(from(view.ConnectButton.Caption));
    ConnectButton_->setEnabled(view.ConnectButton.enabled);
    ConnectButton_->setVisible(view.ConnectButton.visible);
    DisconnectButton_->setText(from(view.DisconnectButton.Caption));
    DisconnectButton_->setEnabled(view.DisconnectButton.enabled);
    DisconnectButton_->setVisible(view.DisconnectButton.visible);
    EnetStatusBar_->showMessage(from(view.EnetStatusBar));

    // Acts only on a change of visibility, so later refreshes neither centre the window again nor
    // raise it over the operator's work.
    if (view.visible && !isVisible()) {
        show();
        centre_on_screen(*this);
        raise();
        // The operator types the address next: the keys must go here, also on a desktop
        // that does not give a new window the focus by itself.
        activateWindow();
    } else if (!view.visible && isVisible()) {
        hide();
    }
    // Comes last because a disabled or hidden field cannot take the focus: the enabled states and
    // the visibility must be set first. During a field exit this waits for the refresh at the end
    // of field_exit().
    if (QLineEdit* focused = field(view.focus);
        focused != nullptr && !in_field_exit_ && isVisible() && !focused->hasFocus()) {
        focused->setFocus();
    }
}

}  // namespace quillon::app
