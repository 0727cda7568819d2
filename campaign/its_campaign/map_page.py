"""The map page of a campaign: the style sheet and graticule of the page `tshark -z lumo.map`
writes, as the lumo plug-in carries them, the campaign's own script, and the map library and
its marker clusters inlined, so that the page fetches nothing when it is opened but the
background tiles. The data is written into the page by map_data.mjs, streamed from the store."""
import base64
import json
import os
import re
import subprocess

from . import analysis, store

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Installed beside the command; in the source tree, where the plug-in embeds them from.
PAGE_FOLDERS = [os.path.join(HERE, "map_page"), os.path.join(os.path.dirname(HERE), "plugins", "exports", "map_page")]
CAMPAIGN_STYLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "map_page.css")
CAMPAIGN_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "map_page.js")
DATA_SCRIPT = os.path.join(HERE, "map_data.mjs")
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


def library_file(name, binary=False, package="libjs-leaflet"):
    path = os.path.join(leaflet_folder(), name)
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as error:
        raise RuntimeError(f"cannot read the map library (package {package}): {error}") from None
    return data if binary else data.decode("utf-8")


def cluster_file(name):
    """The marker clusters' script and style sheets, which Debian puts beside Leaflet's."""
    return without_source_map(library_file(name, package="libjs-leaflet.markercluster"))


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


# The station types' texts, as the plug-ins name them.
STATION_TYPES = {0: "Unknown", 1: "Pedestrian", 2: "Cyclist", 3: "Moped", 4: "Motorcycle", 5: "Passenger Car",
                 6: "Bus", 7: "Light Truck", 8: "Heavy Truck", 9: "Trailer", 10: "Special Vehicle", 11: "Tram",
                 15: "Road Side Unit"}


def settings(tiles):
    return {"tiles": tiles, "attribution": DEFAULT_TILES_ATTRIBUTION if tiles == DEFAULT_TILES else "",
            "stationTypes": STATION_TYPES}


def page_head(tiles):
    library = without_source_map(library_file("leaflet.js"))
    style_sheet = with_inlined_images(without_source_map(library_file("leaflet.css")))
    clusters = cluster_file("leaflet.markercluster.js")
    cluster_style = cluster_file("MarkerCluster.css") + cluster_file("MarkerCluster.Default.css")
    return ('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
            '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
            "<title>ITS stations and messages</title>\n<style>\n" + style_sheet + cluster_style +
            "</style>\n<style>\n" + page_file("page.css") + read_text(CAMPAIGN_STYLE, "the map page's style") +
            "</style>\n<script>\n" + library + "\n</script>\n<script>\n" + clusters + "\n</script>\n"
            '</head>\n<body>\n<div id="map"></div>\n'
            '<script type="application/json" id="its-settings">' + embedded_json(settings(tiles)) + "</script>\n"
            '<script type="application/json" id="its-campaign-map">\n')


def page_tail():
    return ("\n</script>\n<script>\n" + page_file("common.js") + read_text(CAMPAIGN_SCRIPT, "the map page's script") +
            "</script>\n</body>\n</html>\n")


def node_command():
    return store.node_command()[:1] + [DATA_SCRIPT]


def write_page(path, store_dir, rate_hz, tiles=DEFAULT_TILES):
    """Writes the map page of the store: the tracks per station and file and the messages'
    positions, both thinned to `rate_hz` per second. Returns the counts drawn: tracks,
    track_points, messages, stations."""
    head, tail = page_head(tiles), page_tail()
    files = [row["file"] for row in
             analysis.streamed_rows(store_dir, "SELECT DISTINCT file FROM messages ORDER BY file")]
    names = analysis.short_names(files)
    request = {"store": store_dir, "tracks_sql": analysis.tracks_sql(rate_hz),
               "messages_sql": analysis.message_points_sql(rate_hz), "files": files,
               "names": [names[f] for f in files]}
    started = False
    try:
        with open(path, "w", encoding="utf-8") as out:
            started = True
            out.write(head)
        run = subprocess.run(node_command() + [path], input=json.dumps(request), capture_output=True, text=True,
                             check=False)
        if run.returncode != 0:
            raise RuntimeError(f"map page: {store.node_failure(run.stderr)}")
        with open(path, "a", encoding="utf-8") as out:
            out.write(tail)
    except BaseException:
        # No half page that would open as an empty map.
        if started and os.path.isfile(path):
            os.remove(path)
        raise
    return json.loads(run.stdout)
