void f()
{
    try {
        g();
    } catch (...) {
        // nothing to do
    }
}
