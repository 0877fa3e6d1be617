/*
 * Keeps the connection window's view in step with the Ethernet connection, in both directions.
 * What the operator does goes to the connection, whose answers come back through the
 * ConnectionWindowEvents methods; these write the view and call the observer. Typed text is the
 * exception, as it enters the view first and is then passed on. The connection holds a pointer to
 * this presenter between constructor and destructor, so it must outlive it.
 */
#include "app/presenters/ethernet_window_presenter.h"

#include <utility>

namespace quillon::presenters {

namespace {

std::size_t max_length(EthernetField field) {
    return field == EthernetField::PortNumberTxEdit ? EthernetView::kPortFieldMax
                                                    : EthernetView::kAddressFieldMax;
}

EthernetField field_of(link::AddressPart part) {
    switch (part) {
        case link::AddressPart::number_1:
            return EthernetField::IPEdit1;
        case link::AddressPart::number_2:
            return EthernetField::IPEdit2;
        case link::AddressPart::number_3:
            return EthernetField::IPEdit3;
        case link::AddressPart::number_4:
            return EthernetField::IPEdit4;
        case link::AddressPart::port:
            break;
    }
    // The port leaves the switch by its break and is answered here.
    return EthernetField::PortNumberTxEdit;
}

}  // namespace

EthernetWindowPresenter::EthernetWindowPresenter(link::EthernetConnection& connection)
    : connection_(connection) {
    // The view is filled from the connection's present state before registering, since later
    // events report changes only.
    view_.visible = connection_.state().connection_window_open;
    address_entered(connection_.entered_address());
    connection_.set_window(this);
}

EthernetWindowPresenter::~EthernetWindowPresenter() {
    connection_.set_window(nullptr);
}

void EthernetWindowPresenter::changed() {
    if (observer_) {
        observer_();
    }
}

// The result refers into the view, so writing to it changes what is drawn. The value none also
// ends at the port field; callers must rule it out first, as type_text does.
EditFieldState& EthernetWindowPresenter::field(EthernetField which) {
    switch (which) {
        case EthernetField::IPEdit1:
            return view_.IPEdit1;
        case EthernetField::IPEdit2:
            return view_.IPEdit2;
        case EthernetField::IPEdit3:
            return view_.IPEdit3;
        case EthernetField::IPEdit4:
            return view_.IPEdit4;
        case EthernetField::PortNumberTxEdit:
        case EthernetField::none:
            break;
    }
    return view_.PortNumberTxEdit;
}

link::EnteredAddress EthernetWindowPresenter::typed_address() const {
    return {view_.address_texts(), view_.PortNumberTxEdit.Text};
}

void EthernetWindowPresenter::set_caption(std::string caption) {
    view_.Caption = std::move(caption);
    changed();
}

// --- What the operator does ---------------------------------------------------------------

bool EthernetWindowPresenter::type_text(EthernetField which, std::string text) {
    // The length is checked before anything is touched: "1921" in an address field returns false,
    // and neither the view nor the connection changes.
    if (which == EthernetField::none || text.size() > max_length(which)) {
        return false;
    }
    field(which).Text = std::move(text);
    // The connection gets the whole address, not the one field, so the new text must already be in
    // the view.
    connection_.enter_address(typed_address());
    changed();
    return true;
}

void EthernetWindowPresenter::focus_field(EthernetField which) {
    view_.focus = which;
    changed();
}

void EthernetWindowPresenter::leave_field(EthernetField which) {
    // The focus is cleared before the check: if the check calls entry_wanted, that sets the focus
    // again, and clearing afterwards would wipe it out.
    focus_field(EthernetField::none);
    if (which != EthernetField::none && which != EthernetField::PortNumberTxEdit) {
        // The cast relies on the order of EthernetField: none is 0, so IPEdit1 to IPEdit4 are the
        // numbers 1 to 4. A value inserted before them would shift the number checked.
        connection_.check_address_number(static_cast<int>(which));
    }
}

void EthernetWindowPresenter::press_connect() {
    connection_.connect_to_entered_address();
}

void EthernetWindowPresenter::press_disconnect() {
    connection_.drop_connection();
}

bool EthernetWindowPresenter::request_close() {
    return connection_.request_window_close();
}

// --- What the connection tells ------------------------------------------------------------

void EthernetWindowPresenter::window_shown(bool shown) {
    view_.visible = shown;
    changed();
}

void EthernetWindowPresenter::connection_controls_enabled(bool enabled) {
    view_.ConnectButton.enabled = enabled;
    view_.PortNumberTxEdit.enabled = enabled;
    for (int n = 1; n <= 4; ++n) {
        view_.ip_edit(n).enabled = enabled;
    }
    changed();
}

void EthernetWindowPresenter::note(const std::string& text) {
    view_.EnetStatusBar = text;
    changed();
}

void EthernetWindowPresenter::entry_wanted(link::AddressPart part) {
    view_.focus = field_of(part);
    changed();
}

void EthernetWindowPresenter::address_entered(const link::EnteredAddress& address) {
    for (int n = 1; n <= 4; ++n) {
        // Texts from the connection are written straight into the view, past type_text, so they
        // are not sent back to it and meet no length check.
        view_.ip_edit(n).Text = address.numbers.at(static_cast<std::size_t>(n - 1));
    }
    view_.PortNumberTxEdit.Text = address.port;
    changed();
}

}  // namespace quillon::presenters
