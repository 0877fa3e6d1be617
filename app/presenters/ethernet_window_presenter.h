#pragma once

#include <functional>
#include <string>

#include "app/presenters/ethernet_view.h"
#include "link/connection_window_events.h"
#include "link/ethernet_connection.h"

namespace quillon::presenters {

// The connection window "ClientSocketForm": turns the Ethernet connection's events into the
// view the window draws, and hands what the operator types and clicks to the connection.
class EthernetWindowPresenter : public link::ConnectionWindowEvents {
  public:
    // Starts from the address the connection holds and hears of every change from then on.
    explicit EthernetWindowPresenter(link::EthernetConnection& connection);
    ~EthernetWindowPresenter() override;
    EthernetWindowPresenter(const EthernetWindowPresenter&) = delete;
    EthernetWindowPresenter& operator=(const EthernetWindowPresenter&) = delete;

    const EthernetView& view() const { return view_; }
    // Called after every change of the view, also inside waits.
    void set_observer(std::function<void()> observer) { observer_ = std::move(observer); }
    void set_caption(std::string caption);

    // What the operator typed into a field. A text longer than the field holds (3 characters
    // for an address number, 5 for the port) is refused and the field keeps its text.
    bool type_text(EthernetField field, std::string text);
    // The operator moved the focus to a field.
    void focus_field(EthernetField field);
    // The focus left a field for another control of the window. Only a refused number points
    // it back there; a number that is fine lets it go on to wherever the operator sent it.
    void leave_field(EthernetField field);
    void press_connect();
    void press_disconnect();
    // The close box: answers whether the window closes, which it does not while a connection
    // attempt runs.
    bool request_close();

    // link::ConnectionWindowEvents
    void window_shown(bool shown) override;
    void connection_controls_enabled(bool enabled) override;
    void note(const std::string& text) override;
    void entry_wanted(link::AddressPart part) override;
    void address_entered(const link::EnteredAddress& address) override;

  private:
    EditFieldState& field(EthernetField which);
    link::EnteredAddress typed_address() const;
    void changed();

    link::EthernetConnection& connection_;
    EthernetView view_;
    std::function<void()> observer_;
};

}  // namespace quillon::presenters
