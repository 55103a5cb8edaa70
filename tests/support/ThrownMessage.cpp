/*
 * Runs action and returns the message of an Exception thrown by pointer, deleting that object,
 * while other exceptions pass through.
 */
#include "ThrownMessage.h"

#include "Exception.h"

std::string thrownMessage(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (Exception* e)
    {
        const std::string message = e->getMessage();
        delete e;
        return message;
    }
    return "";
}
