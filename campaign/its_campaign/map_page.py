"""The map page of a campaign: the page `tshark -z lumo.map` writes, with its own script and
style sheet as the lumo plug-in carries them and the map library inlined, so that the page
fetches nothing when it is opened but the background tiles."""
import base64
import json
import os
import re

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Installed beside the command; in the source tree, where the plug-in embeds them from.
PAGE_FOLDERS = [os.path.join(HERE, "map_page"), os.path.join(os.path.dirname(HERE), "plugins", "exports", "map_page")]
LEAFLET_FOLDER = "/usr/share/javascript/leaflet"
DEFAULT_TILES = "https://tile.openstreetmap.org/{z}/{x}/{y}.png"
DEFAULT_TILES_ATTRIBUTION = "\u00a9 OpenStreetMap contributors"


def page_file(name):
    for folder in PAGE_FOLDERS:
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            return read_text(path, "the map page's " + name)
    raise RuntimeError(f"the map page's {name} is in none of {', '.join(PAGE_FOLDERS)}")


def read_text(path, what):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError as error:
        raise RuntimeError(f"cannot read {what}: {error}") from None


def leaflet_folder():
    return os.environ.get("ITS_LEAFLET_DIR") or LEAFLET_FOLDER


def library_file(name, binary=False):
    path = os.path.join(leaflet_folder(), name)
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as error:
        raise RuntimeError(f"cannot read the map library (package libjs-leaflet): {error}") from None
    return data if binary else data.decode("utf-8")


def without_source_map(text):
    """A source-map comment would send a browser's developer tools looking for a file."""
    at = text.rfind("# sourceMappingURL=")
    if at < 2:
        return text
    end = text.find("\n", at)
    return text[: at - 2] + ("" if end == -1 else text[end:])


def with_inlined_images(css):
    """url(images/NAME) becomes url(data:image/png;base64,...)."""
    def inline(match):
        image = library_file("images/" + match.group(1), binary=True)
        return "url(data:image/png;base64," + base64.b64encode(image).decode("ascii") + ")"
    return re.sub(r"url\(images/([^)]*)\)", inline, css)


def embedded_json(value):
    """JSON that cannot end its script element nor open markup: <, > and & as \\u escapes."""
    text = json.dumps(value, ensure_ascii=False, separators=(",", ":"))
    return text.replace("<", "\\u003c").replace(">", "\\u003e").replace("&", "\\u0026")


def settings(tiles):
    return {"tiles": tiles, "attribution": DEFAULT_TILES_ATTRIBUTION if tiles == DEFAULT_TILES else ""}


def write_page(path, features, tiles=DEFAULT_TILES):
    """Writes the page of these GeoJSON features (station tracks and message positions)."""
    library = without_source_map(library_file("leaflet.js"))
    style_sheet = with_inlined_images(without_source_map(library_file("leaflet.css")))
    script, style = page_file("page.js"), page_file("page.css")
    collection = {"type": "FeatureCollection", "features": features}
    with open(path, "w", encoding="utf-8") as out:
        out.write('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
                  '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
                  "<title>ITS stations and messages</title>\n<style>\n")
        out.write(style_sheet + "</style>\n<style>\n" + style + "</style>\n<script>\n" + library + "\n</script>\n")
        out.write("</head>\n<body" + ("" if features else ' data-its-empty="true"') + '>\n<div id="map"></div>\n')
        out.write('<script type="application/json" id="its-tracks">\n' + embedded_json(collection) + "\n")
        out.write('</script>\n<script type="application/json" id="its-settings">' + embedded_json(settings(tiles)))
        out.write("</script>\n<script>\n" + script + "</script>\n</body>\n</html>\n")
