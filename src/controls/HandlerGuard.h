// Every event handler of every form runs inside the handler guard: a database or
// conversion error ends only that handler, after the standard error box has shown its
// text. The tables keep the state they had when the error arose.
#pragma once

#include <QObject>
#include <functional>
#include <utility>

#include "controls/MessageBox.h"
#include "data/DatabaseError.h"

namespace varko {

// Runs `fn`; a DatabaseError is shown in the error box. Returns whether `fn` finished.
template <typename Fn> bool guarded(Fn&& fn)
{
    try {
        std::forward<Fn>(fn)();
        return true;
    } catch (const DatabaseError& e) {
        msg::error(e.message());
        return false;
    }
}

// Connects a signal to a form's named handler (a member function without arguments),
// through the guard: connectHandler(BdcNovo, &QPushButton::clicked, this,
// &TFrmCadCliente::BdcNovoClick).
template <typename Sender, typename Signal, typename Form, typename Handler>
QMetaObject::Connection connectHandler(Sender* sender, Signal signal, Form* form, Handler handler)
{
    return QObject::connect(sender, signal, form,
                            [form, handler] { guarded([&] { std::invoke(handler, form); }); });
}

} // namespace varko
