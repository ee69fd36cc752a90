// The controls of one open window as a backend keeps them: in template order, each found by
// its template id.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/templates.h"

namespace fw {

template <class Control>
class ControlRegistry {
public:
    void Reserve(std::size_t count) { m_controls.reserve(count); }
    // The template's next control; one without an id (IDC_STATIC) is found by its place alone.
    // Places stay valid while the window lives.
    void Add(int id, Control control) {
        if (id != IDC_STATIC) m_places[id] = m_controls.size();
        m_controls.push_back(std::move(control));
    }

    bool Has(int id) const { return m_places.contains(id); }
    // An id the template lacks is a programming error: std::out_of_range.
    std::size_t PlaceOf(int id) const { return m_places.at(id); }
    Control& Find(int id) { return m_controls[PlaceOf(id)]; }
    const Control& Find(int id) const { return m_controls[PlaceOf(id)]; }
    Control& At(std::size_t place) { return m_controls[place]; }

    // In template order.
    auto begin() { return m_controls.begin(); }
    auto end() { return m_controls.end(); }
    auto begin() const { return m_controls.begin(); }
    auto end() const { return m_controls.end(); }
    std::size_t Size() const { return m_controls.size(); }

private:
    std::vector<Control> m_controls;
    std::unordered_map<int, std::size_t> m_places;
};

}  // namespace fw
