// The global form reference of every form module:
//
//     // UntCadCliente.h
//     extern QPointer<TFrmCadCliente> FrmCadCliente;
//     // UntCadCliente.cpp
//     QPointer<TFrmCadCliente> FrmCadCliente;
//
//     // the opener (UntPrincipal)
//     showModal(createForm(FrmCadCliente));
//
// Opening a window creates a fresh instance and stores it in the reference; the instance
// the reference held before is not used again (and not touched). The window frees itself
// when it closes; the reference is cleared at that moment (a Form's closed()) and in any
// case when the instance is destroyed (QPointer).
#pragma once

#include "controls/Form.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <type_traits>
#include <utility>

namespace varko {

template <class F, class... A> F* createForm(QPointer<F>& ref, A&&... args)
{
    static_assert(std::is_base_of_v<QObject, F>, "a form is a QObject");
    F* form = new F(std::forward<A>(args)...);
    if constexpr (std::is_base_of_v<QWidget, F>)
        form->setAttribute(Qt::WA_DeleteOnClose);
    if constexpr (std::is_base_of_v<Form, F>) {
        // `ref` is a module's global, so it outlives every instance.
        QPointer<F>* slot = &ref;
        QObject::connect(form, &Form::closed, form, [slot, form] {
            if (slot->data() == form)
                slot->clear();
        });
    }
    ref = form;
    return form;
}

// Shows the form modally and returns when it closes (though it frees itself then): a
// dialog's result code (QDialog::Accepted / Rejected), 0 for other windows. A null form: 0.
int showModal(QWidget* form);

class Table;

// The start-up creates one hidden instance of every form. Those instances are never shown
// (each window is opened later as a fresh instance; the reports read their rows afresh
// before every production), so while they are created the tables that open at load stay
// closed: a big table is not read for a window nobody sees.
class StartupInstances
{
public:
    StartupInstances();
    ~StartupInstances();
    StartupInstances(const StartupInstances&) = delete;
    StartupInstances& operator=(const StartupInstances&) = delete;
    static bool beingCreated();
};

// A table object that opens when its form is created.
void openAtLoad(Table& table);
// Shows the form without blocking and brings it to the front.
void showModeless(QWidget* form);

} // namespace varko
