// A vector whose copies share one store until one of them is changed: every load of a mesh
// file hands out its own Mesh, but the vertices of 10 000 probes of a class are held once.
// Any non-const access takes a private store first (copying it if it is shared), so a copy
// behaves as an independent vector; const access never copies.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace vantor::sim {

template <typename T> class SharedVector {
public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    SharedVector() = default;
    SharedVector(std::initializer_list<T> items) : store_(std::make_shared<std::vector<T>>(items)) {}
    explicit SharedVector(std::vector<T> items) : store_(std::make_shared<std::vector<T>>(std::move(items)))
    {
    }

    size_type size() const { return store_ ? store_->size() : 0; }
    bool empty() const { return size() == 0; }
    const std::vector<T> &View() const { return store_ ? *store_ : Empty(); }

    const T &operator[](size_type i) const { return View()[i]; }
    const T &at(size_type i) const { return View().at(i); }
    const T &front() const { return View().front(); }
    const T &back() const { return View().back(); }
    const_iterator begin() const { return View().begin(); }
    const_iterator end() const { return View().end(); }
    const_iterator cbegin() const { return View().begin(); }
    const_iterator cend() const { return View().end(); }

    T &operator[](size_type i) { return Own()[i]; }
    T &at(size_type i) { return Own().at(i); }
    T &front() { return Own().front(); }
    T &back() { return Own().back(); }
    iterator begin() { return Own().begin(); }
    iterator end() { return Own().end(); }
    void reserve(size_type n) { Own().reserve(n); }
    void resize(size_type n) { Own().resize(n); }
    void clear() { store_.reset(); }
    void push_back(const T &item) { Own().push_back(item); }
    void push_back(T &&item) { Own().push_back(std::move(item)); }
    template <typename... Args> T &emplace_back(Args &&...args)
    {
        return Own().emplace_back(std::forward<Args>(args)...);
    }
    // The store itself, private to this vector.
    std::vector<T> &Mutable() { return Own(); }

    // True while both read the same store (a test of the sharing).
    bool SharesStoreWith(const SharedVector &other) const { return store_ && store_ == other.store_; }

    friend bool operator==(const SharedVector &a, const SharedVector &b) { return a.View() == b.View(); }

private:
    static const std::vector<T> &Empty()
    {
        static const std::vector<T> empty;
        return empty;
    }
    std::vector<T> &Own()
    {
        if (!store_)
            store_ = std::make_shared<std::vector<T>>();
        else if (store_.use_count() > 1)
            store_ = std::make_shared<std::vector<T>>(*store_);
        return *store_;
    }

    std::shared_ptr<std::vector<T>> store_;
};

} // namespace vantor::sim
