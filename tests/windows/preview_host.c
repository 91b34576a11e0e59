/* The settings dialog's little screen, for tilewave.scr /p under Wine: a
 * top-level window with a client area of the given size, which starts
 * "SCREENSAVER /p HWND" and reports on standard output, one line each:
 *   host HWND X Y W H       its handle, and its client area on the screen
 *   child CLASS X Y W H     the child the screensaver made, in client
 *                           coordinates, whenever it appears or changes
 *   child none              when it has gone again
 *   closed                  when it is closed (WM_CLOSE), and destroyed
 *   ended MS STATUS         the screensaver's end, MS milliseconds after
 *                           the window was destroyed ("ended timeout" if
 *                           it still runs 5 s later)
 * The window is given as FORM followed by its handle in decimal: "/p " for
 * "/p 1234", "/p:" for "/p:1234".
 * usage: preview_host.exe WIDTH HEIGHT SCREENSAVER FORM */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static HWND host;
static char last_child[256];

static void report_child(void) {
    HWND child = GetWindow(host, GW_CHILD);
    char line[256] = "child none";
    if (child != NULL) {
        char name[64] = "";
        RECT r;
        POINT origin = {0, 0};
        GetClassNameA(child, name, sizeof name);
        GetWindowRect(child, &r);
        ClientToScreen(host, &origin);
        snprintf(line, sizeof line, "child %s %ld %ld %ld %ld", name, r.left - origin.x,
                 r.top - origin.y, r.right - r.left, r.bottom - r.top);
    }
    if (strcmp(line, last_child) != 0 && (last_child[0] != '\0' || child != NULL)) {
        printf("%s\n", line);
        fflush(stdout);
    }
    if (child != NULL || last_child[0] != '\0') {
        strcpy(last_child, line);
    }
}

static LRESULT CALLBACK host_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_TIMER:
        report_child();
        return 0;
    case WM_CLOSE:
        printf("closed\n");
        fflush(stdout);
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wparam, lparam);
    }
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s WIDTH HEIGHT SCREENSAVER FORM\n", argv[0]);
        return 2;
    }
    const int width = atoi(argv[1]);
    const int height = atoi(argv[2]);
    WNDCLASSA window_class = {0};
    window_class.lpfnWndProc = host_proc;
    window_class.hInstance = GetModuleHandleA(NULL);
    window_class.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    window_class.lpszClassName = "preview host";
    RegisterClassA(&window_class);
    RECT frame = {0, 0, width, height};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    host = CreateWindowA("preview host", "tilewave preview host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                         40, 40, frame.right - frame.left, frame.bottom - frame.top, NULL, NULL,
                         window_class.hInstance, NULL);
    if (host == NULL) {
        fprintf(stderr, "cannot make the window\n");
        return 1;
    }
    UpdateWindow(host);
    POINT origin = {0, 0};
    ClientToScreen(host, &origin);
    RECT client;
    GetClientRect(host, &client);
    printf("host %llu %ld %ld %ld %ld\n", (unsigned long long)(UINT_PTR)host, origin.x, origin.y,
           client.right, client.bottom);
    fflush(stdout);

    char command[1024];
    snprintf(command, sizeof command, "\"%s\" %s%llu", argv[3], argv[4],
             (unsigned long long)(UINT_PTR)host);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "cannot start %s\n", command);
        return 1;
    }
    SetTimer(host, 1, 100, NULL);
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    const DWORD destroyed = GetTickCount();
    if (WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0) {
        printf("ended timeout\n");
        TerminateProcess(process.hProcess, 1);
        return 0;
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    printf("ended %lu %lu\n", (unsigned long)(GetTickCount() - destroyed), (unsigned long)status);
    fflush(stdout);
    return 0;
}
