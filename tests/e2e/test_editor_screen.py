"""The session editor on a small screen for its scale: at QT_SCALE_FACTOR=2 on a
1280x1024 display (640x512 of the program's own pixels) every page of New and of Edit
fits or scrolls, and the buttons that end or move through the editor (Back, Next, Save,
Cancel) stand inside the screen, where a user can press them. A picture of each page is
kept among the artifacts."""

import harness
from test_directory import DirectoryTest

STATE_SHOWING = 25
PAGES = ("modem", "host", "login", "after-connecting")
PAGE_NAMES = ("The modem", "The host", "The login", "After connecting")
# The usual login with all its fields, the tallest page: more than the screen has room
# for beside the findings and the buttons.
USUAL_LOGIN = ("[Login]\nExpect0=ogin:\nRespond0=guest\nExpect1=assword:\nSecret1=1\n"
               "Wrong1=incorrect\nExpect2=Welcome\nSecret2=0\n")


def scaled(extents, scale):
    return tuple(round(n * scale) for n in extents)


def inside(inner, outer):
    x, y, width, height = inner
    ox, oy, owidth, oheight = outer
    return ox <= x and oy <= y and x + width <= ox + owidth and y + height <= oy + oheight


class EditorScreen(DirectoryTest):
    def setUp(self):
        super().setUp()
        self.env["QT_SCALE_FACTOR"] = "2"

    @staticmethod
    def click(node, scale=2):
        """A click in the middle of an object: the accessibility bus gives its place in
        the program's own pixels, the screen has twice as many."""
        x, y, width, height = scaled(node.extents(), scale)
        harness.xdotool("mousemove", "--sync", x + width // 2, y + height // 2)
        harness.xdotool("click", 1)

    def check_buttons(self, editor, dialog, names, page):
        """The window within the screen, and each button named shown within the window
        and the screen."""
        screen = (0, 0) + harness.screen_size()
        self.assertEqual(screen, (0, 0, 1280, 1024))
        window = harness.window_geometry(editor)
        self.assertTrue(inside(window, screen), f"{page}: window at {window}")
        frame = dialog.extents()
        # The bus's pixels are the program's own, the window's the screen's.
        scale = window[2] / frame[2]
        self.assertAlmostEqual(scale, 2, delta=0.05)
        for name in names:
            button = dialog.find("push button", f"^{name}$")
            self.assertIsNotNone(button, f"{page}: no {name} button")
            self.assertIn(STATE_SHOWING, button.states(), f"{page}: {name} not shown")
            place = button.extents()
            self.assertTrue(inside(place, frame) and inside(scaled(place, scale), screen),
                            f"{page}: {name} at {place}, the window at {frame}")

    def test_new_sessions_pages_and_their_buttons_fit_the_screen(self):
        process, window, root = self.start_directory()
        self.click(root.find("push button", "^New session$"))
        editor = self.wait_window(process, r"^New session$", visible=True)
        dialog = self.wait("the editor on the accessibility bus",
                           lambda: root.find("dialog", "^Session editor$"))
        for n, page in enumerate(PAGES):
            if n:
                self.click(dialog.find("push button", "^Next$"))
            self.wait(f"the page {page}",
                      lambda: dialog.find("label", f"^{PAGE_NAMES[n]}$") is not None)
            if page == "login":
                # The choice with the most fields.
                self.click(dialog.find("radio button", "^a user name and a password$"))
                user = dialog.find("text", "^User name$")
                self.wait("the user name's field shown", lambda: STATE_SHOWING in user.states())
            self.check_buttons(editor, dialog, ("Back", "Next", "Save", "Cancel"), page)
            harness.screenshot(f"editor-scale-2-new-{n + 1}-{page}.png", editor)

    def test_edits_pages_and_their_buttons_fit_the_screen(self):
        path = self.write_file("long.ini", harness.SESSION + USUAL_LOGIN +
                               "[Host]\nName=Scale test host\nPhone=555-1234\n")
        process, editor = self.edit(path)
        root = self.wait("the editor on the accessibility bus",
                         lambda: self.bus.application("velmora-directory"))
        dialog = self.wait("the editor's dialog", lambda: root.find("dialog", "^Session editor$"))
        for n, page in enumerate(PAGES):
            self.click(dialog.find("list item", f"^{PAGE_NAMES[n]}$"))
            self.wait(f"the page {page}",
                      lambda: dialog.find("label", f"^{PAGE_NAMES[n]}$") is not None)
            # Edit picks its pages from the list: Save and Cancel are its buttons.
            self.check_buttons(editor, dialog, ("Save", "Cancel"), page)
            harness.screenshot(f"editor-scale-2-edit-{n + 1}-{page}.png", editor)


if __name__ == "__main__":
    harness.main()
