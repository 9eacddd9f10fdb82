#pragma once

// A visitor made of several lambdas, one per alternative: std::visit(Overloaded{...}, variant).
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;
