// Loads the idle monitor library in a process of its own and runs one export per input line:
// "install", "tick" or "remove"; prints each result on a line. Ends at "quit" or end of input.
#include "Vorstamon.h"

#include <iostream>
#include <string>

int main()
{
    std::string command;
    while (std::getline(std::cin, command) && command != "quit") {
        if (command == "install")
            std::cout << InstallInputHooks() << std::endl;
        else if (command == "tick")
            std::cout << GetLastInputTick() << std::endl;
        else if (command == "remove")
            std::cout << RemoveInputHooks() << std::endl;
        else
            std::cout << "?" << std::endl;
    }
    return 0;
}
