#pragma once

// TableKeyboard — what the editor's table handlers ask of a table's view
// when they put a new table in its place: which of its fields holds the
// keyboard, and to give the keyboard to a field of the new table's view. A
// table that had the keyboard keeps it across a change of its shape, so the
// writer's next keys land in the table and not nowhere (the old view and the
// field that had the keyboard go with the old table).
//
// The table's grid editor implements it beside its widget; the handlers find
// it with dynamic_cast on the hosted view. Main thread.

#include <optional>

namespace lumivarka {

// A cell of a table's view (row 0 is the header row), or its caption.
struct TableKeyboardPlace {
    int row = 0;
    int column = 0;
    bool caption = false;

    static TableKeyboardPlace cell(int row, int column) { return {row, column, false}; }
    static TableKeyboardPlace captionField() { return {0, 0, true}; }
    friend bool operator==(const TableKeyboardPlace&, const TableKeyboardPlace&) = default;
};

class TableKeyboard {
public:
    virtual ~TableKeyboard() = default;
    // The field that holds the keyboard focus of the view's window, when it
    // is one of this table's fields.
    virtual std::optional<TableKeyboardPlace> keyboardPlace() const = 0;
    // Gives the field at `place` the keyboard, the caret at the end of its
    // text; a cell outside the table means the nearest cell. False when the
    // view is not shown in a window.
    virtual bool takeKeyboard(TableKeyboardPlace place) = 0;

protected:
    TableKeyboard() = default;
    TableKeyboard(const TableKeyboard&) = default;
    TableKeyboard& operator=(const TableKeyboard&) = default;
};

} // namespace lumivarka
