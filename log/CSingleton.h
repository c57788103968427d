#pragma once

// Owns the one instance of T. Instance() creates it on first use; Destroy() deletes it, after
// which Instance() creates a fresh one. Not synchronised: the program has one thread.
template <class T> class CSingleton {
public:
    virtual ~CSingleton() = default;

    static T* Instance() {
        if (instance == nullptr) {
            instance = new T();
        }
        return instance;
    }

    // Whether the instance exists, without creating it.
    static bool Exists() { return instance != nullptr; }

    static void Destroy() {
        delete instance;
        instance = nullptr;
    }

protected:
    CSingleton() = default;

private:
    static inline T* instance = nullptr;
};
