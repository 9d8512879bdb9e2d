// A stand-in for one of the engines the launcher starts. It writes more output than a pipe
// holds (so it would block if nobody took its output), then appends one line
// "<name> <pid> <argument count> <working directory>" to standin_started.txt in its working
// directory, and waits until it is ended.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

int main(int argc, char *argv[])
{
    (void)argv;
    const std::string filler(1023, 'x');
    for (int i = 0; i < 256; ++i)
        std::printf("%s\n", filler.c_str());
    std::printf("%s engine on stdout\n", STANDIN_NAME);
    std::fflush(stdout);
    std::fprintf(stderr, "%s engine on stderr\n", STANDIN_NAME);

    char directory[PATH_MAX] = {};
    if (!getcwd(directory, sizeof directory))
        return 1;
    FILE *marker = std::fopen("standin_started.txt", "a");
    if (!marker)
        return 1;
    std::fprintf(marker, "%s %d %d %s\n", STANDIN_NAME, int(getpid()), argc - 1, directory);
    std::fclose(marker);

    for (;;)
        pause();
}
