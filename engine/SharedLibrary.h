#pragma once

// A library opened at run time (dlopen) and kept for the rest of the run, for the decoders the
// mixer already depends on: the game neither links them nor needs their headers' stdio parts.
class SharedLibrary
{
  public:
    // Opens the library by its file name (e.g. "libmad.so.0"); a missing library leaves it closed.
    explicit SharedLibrary(const char* fileName);

    // Sets function to the library's symbol `name`. False when the library is closed or lacks it.
    template <typename F> bool bind(const char* name, F& function) const
    {
        function = reinterpret_cast<F>(symbol(name));
        return function != nullptr;
    }

  private:
    void* symbol(const char* name) const;

    void* handle;
};
