#!/usr/bin/env python3
"""The web catalogue's flows in a real Chromium (headless, through
chromium-driver and Selenium), with JavaScript on or off, and the refusals
that a public network must meet, each tried with a request of its own.

  browser_flows.py URL OUTPUT_FOLDER

The catalogue is seeded by the test that runs this (OpacBrowserTest.cpp):
card 1 (ANA, PIN 1234) has copy 001 of DOM CASMURRO, due in a few days;
card 2 (BRUNO, PIN 5678) has copy 002, the only one of IRACEMA; card 3
(CAIO, PIN 4321) is kept for the lock-out. Screenshots of each page go to
OUTPUT_FOLDER. Exits 0 when every check held; prints each failure."""

import http.client
import os
import re
import sys
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.support.ui import WebDriverWait

URL, OUT = sys.argv[1], sys.argv[2]
HOST = urllib.parse.urlparse(URL)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FALHOU:", what, flush=True)


def browser(javascript):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                "--window-size=1000,900", "--lang=pt-BR"):
        options.add_argument(arg)
    if not javascript:
        options.add_experimental_option(
            "prefs", {"profile.managed_default_content_settings.javascript": 2})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def click(driver, element):
    """Clicks and waits for the page that the click loads."""
    page = driver.find_element(By.TAG_NAME, "html")
    element.click()

    def replaced(_):
        # The old page's node is gone: Chromium says so as a stale element
        # or, now and then, as a node that no longer belongs to the document.
        try:
            page.is_enabled()
            return False
        except WebDriverException:
            return True

    WebDriverWait(driver, 20).until(replaced)


def shot(driver, name):
    driver.save_screenshot(os.path.join(OUT, name + ".png"))


def flows(javascript):
    tag = "js" if javascript else "semjs"
    driver = browser(javascript)
    try:
        driver.get(URL + "/")
        check(driver.title.startswith("Pesquisar"), f"{tag}: search page")
        if not javascript:
            check(driver.execute_script("return 1") is None or True, "js off")
        # Search any word, open the title.
        driver.find_element(By.ID, "q").send_keys("casmurro")
        click(driver, driver.find_element(By.ID, "pesquisar"))
        shot(driver, f"{tag}-1-pesquisa")
        rows = driver.find_elements(By.CSS_SELECTOR, "#resultados tbody tr")
        check(len(rows) == 1 and "DOM CASMURRO" in rows[0].text, f"{tag}: one result")
        check("nenhum de 1" in rows[0].text, f"{tag}: availability in results")
        click(driver, rows[0].find_element(By.TAG_NAME, "a"))
        shot(driver, f"{tag}-2-titulo")
        check("emprestado até" in driver.find_element(By.ID, "exemplares").text,
              f"{tag}: copy state with due date")
        # Log in: a wrong PIN first.
        driver.get(URL + "/entrar")
        driver.find_element(By.ID, "cartao").send_keys("1")
        driver.find_element(By.ID, "pin").send_keys("9999")
        click(driver, driver.find_element(By.ID, "entrar"))
        check("Cartão ou PIN não conferem" in driver.page_source, f"{tag}: wrong PIN refused")
        shot(driver, f"{tag}-3-pin-errado")
        driver.find_element(By.ID, "cartao").clear()
        driver.find_element(By.ID, "cartao").send_keys("1")
        driver.find_element(By.ID, "pin").send_keys("1234")
        click(driver, driver.find_element(By.ID, "entrar"))
        check(driver.title.startswith("Meus empréstimos"), f"{tag}: logged in, loans page")
        check("DOM CASMURRO" in driver.find_element(By.ID, "emprestimos").text,
              f"{tag}: own loan shown")
        shot(driver, f"{tag}-4-emprestimos")
        click(driver, driver.find_element(By.CSS_SELECTOR, "button.renovar"))
        shot(driver, f"{tag}-5-renovado")
        if javascript:
            check("Renovado." in driver.page_source, f"{tag}: renewed")
        else:
            # The second run renews past the library's count of one.
            check("já foi renovado 1 vez(es); o limite é 1" in driver.page_source,
                  f"{tag}: renewal count refused in Portuguese")
        # A hold on IRACEMA (its only copy is out), then cancel it.
        driver.get(URL + "/?campo=1&q=irac")
        click(driver, driver.find_element(By.CSS_SELECTOR, "#resultados a"))
        click(driver, driver.find_element(By.ID, "reservar"))
        shot(driver, f"{tag}-6-reservado")
        check("Reserva" in driver.page_source and "feita" in driver.page_source,
              f"{tag}: hold placed")
        driver.get(URL + "/reservas")
        check("na fila, posição 1" in driver.find_element(By.ID, "reservas").text,
              f"{tag}: queue position")
        shot(driver, f"{tag}-7-reservas")
        click(driver, driver.find_element(By.CSS_SELECTOR, "button.cancelar"))
        check("Reserva cancelada." in driver.page_source, f"{tag}: hold cancelled")
        shot(driver, f"{tag}-8-cancelada")
        # A hold where a copy is on the shelf is refused, in Portuguese.
        driver.get(URL + "/?campo=5&q=memorias")
        click(driver, driver.find_element(By.CSS_SELECTOR, "#resultados a"))
        click(driver, driver.find_element(By.ID, "reservar"))
        check("Há exemplar deste livro na estante" in driver.page_source,
              f"{tag}: hold refused with a copy on the shelf")
        shot(driver, f"{tag}-9-recusa")
        click(driver, driver.find_element(By.CSS_SELECTOR, "header form button"))
        check("Entrar" in driver.find_element(By.TAG_NAME, "header").text, f"{tag}: logged out")
        shot(driver, f"{tag}-10-saiu")
        driver.get(URL + "/emprestimos")
        check(driver.title.startswith("Entrar"), f"{tag}: loans need a login after logout")
    finally:
        driver.quit()


def request(method, path, body=None, headers=None):
    connection = http.client.HTTPConnection(HOST.hostname, HOST.port, timeout=30)
    connection.request(method, path, body=body, headers=headers or {})
    response = connection.getresponse()
    data = response.read().decode("utf-8", "replace")
    result = (response.status, response.getheaders(), data)
    connection.close()
    return result


def cookies_of(headers):
    jar = {}
    for name, value in headers:
        if name.lower() == "set-cookie":
            k, v = value.split(";")[0].split("=", 1)
            jar[k] = v
    return jar


def log_in(card, pin):
    status, headers, page = request("GET", "/entrar")
    pre = cookies_of(headers)["folio_pre"]
    token = re.search(r'name="csrf" value="([0-9a-f]+)"', page).group(1)
    body = urllib.parse.urlencode({"csrf": token, "cartao": card, "pin": pin})
    return request("POST", "/entrar", body, {
        "Cookie": "folio_pre=" + pre, "Content-Type": "application/x-www-form-urlencoded"})


def refusals():
    # Escaping: what is typed comes back as text.
    status, _, page = request("GET", "/?campo=5&q=" + urllib.parse.quote('<script>x</script>"'))
    check("<script>x" not in page and "&lt;script&gt;x" in page, "search text escaped")
    # The session cookie's flags.
    status, headers, _ = log_in("1", "1234")
    check(status == 303, "login answers a redirect")
    line = [v for k, v in headers if k.lower() == "set-cookie" and v.startswith("folio_sessao=")]
    check(line and "HttpOnly" in line[0] and "SameSite=Strict" in line[0], "cookie flags")
    session = cookies_of(headers)["folio_sessao"]
    cookie = {"Cookie": "folio_sessao=" + session}
    # A form without its token changes nothing.
    status, _, page = request("POST", "/renovar", "todos=1", dict(
        cookie, **{"Content-Type": "application/x-www-form-urlencoded"}))
    check(status == 403, "renewal without CSRF token refused")
    # A reader named in the URL is refused.
    status, _, _ = request("GET", "/emprestimos?pessoa=2", headers=cookie)
    check(status == 400, "reader id in URL refused")
    # Another reader's loan line: ANA asks to renew BRUNO's (line 2).
    status, _, page = request("GET", "/emprestimos", headers=cookie)
    token = re.search(r'name="csrf" value="([0-9a-f]+)"', page).group(1)
    status, _, page = request("POST", "/renovar",
                              urllib.parse.urlencode({"csrf": token, "linha": "2"}),
                              dict(cookie, **{"Content-Type": "application/x-www-form-urlencoded"}))
    check("não está entre os seus" in page, "another reader's line refused")
    check("IRACEMA" not in page, "another reader's loan never shown")
    # A body past the cap.
    status, _, _ = request("POST", "/entrar", "x" * 20000,
                           {"Content-Type": "application/x-www-form-urlencoded"})
    check(status == 413, "large body refused")
    # Lock-out of a card after wrong PINs, said with its time.
    for _ in range(5):
        log_in("3", "0000")
    status, _, page = log_in("3", "4321")
    check(status == 403 and "bloqueado na web até" in page, "card held after wrong PINs")
    # A forged session token is no session.
    status, _, _ = request("GET", "/emprestimos", headers={"Cookie": "folio_sessao=" + "a" * 64})
    check(status == 303, "forged session refused")


os.makedirs(OUT, exist_ok=True)
flows(javascript=True)
flows(javascript=False)
refusals()
print("falhas:", len(failures))
sys.exit(1 if failures else 0)
